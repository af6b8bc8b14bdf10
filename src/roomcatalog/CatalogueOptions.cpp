/*
 * Holds roomcatalog's help texts and turns its arguments into a CatalogueOptions. One pass over
 * the arguments stores the options and collects the other words; only then are those words read as
 * a command and, for import, its folder. Options may therefore stand before, between or after
 * them, and aren't matched against the command here. The first problem found ends the parse with a
 * Failure.
 */
#include "roomcatalog/CatalogueOptions.h"

#include "shared/Failure.h"

// The adjacent literals join into one string. An option added to the parser below has to be added
// here and in the long help by hand.
const char* const kCatalogueUsage =
    "usage: roomcatalog check [--csv] [--filter TEXT] [COMMON...]\n"
    "       roomcatalog loudness [--dry-run] [--again] [--target LUFS] [--filter TEXT] "
    "[COMMON...]\n"
    "       roomcatalog import DIR [--dry-run] [--pattern PATTERN] [--streams RULE]\n"
    "                              [--target LUFS] [COMMON...]\n"
    "       COMMON: [--settings FILE] [--room ID] [--jobs N]\n"
    "       roomcatalog --help\n";

// The defaults named here are set elsewhere: pattern and streams in CatalogueOptions, the loudness
// of -16 in PrepareRun. The exit statuses 1 and 130 match kExitProblems and kExitStopped. A change
// to one of these needs the same change in this text.
const char* const kCatalogueHelp =
    "\n"
    "The venue's song catalogue, checked against the files on a room's song shares, through the\n"
    "catalogue's stored procedures. A song's file is looked for as the room does: its path on\n"
    "each of the room's drive letters in order ([Linux] DriveRoot/LETTER), the first file wins.\n"
    "\n"
    "  check           every song's file: on no share, unreadable, undecodable, no video, fewer\n"
    "                  audio streams than voc/xvoc name, duration 0; then the media files on the\n"
    "                  shares that no song names (without --filter)\n"
    "  loudness        measures each song's loudness (EBU R128) on its stream without the guide\n"
    "                  vocal and writes the vol that plays it at the target; songs measured\n"
    "                  before are skipped unless --again; Ctrl-C stops, a new run goes on\n"
    "  import DIR      adds the media files under DIR (a folder of a share) that no song\n"
    "                  names, with names from --pattern, voc/xvoc by --streams and the vol\n"
    "                  measured as loudness does\n"
    "\n"
    "  --settings FILE the setting.ini to use (database server, catalogue, [Security] account,\n"
    "                  [Linux] DriveRoot, [Catalogue] TargetLoudness); default: the one beside\n"
    "                  roomcatalog, else the working folder's\n"
    "  --room ID       the room whose shares to search (default: the room of this PC's name)\n"
    "  --jobs N        files worked on at once (default: one per core)\n"
    "  --filter TEXT   only songs whose title, artist or path holds TEXT\n"
    "  --csv           CSV for a spreadsheet instead of the table\n"
    "  --dry-run       print what would be written, write nothing\n"
    "  --again         loudness: measure songs measured before too\n"
    "  --target LUFS   the loudness songs are brought to (default TargetLoudness, else -16)\n"
    "  --pattern P     import: {artist}, {title} and {any} in a file's name, without its\n"
    "                  ending (default \"{artist} - {title}\")\n"
    "  --streams RULE  import: voc and xvoc by the count of audio streams, COUNT:VOC,XVOC\n"
    "                  separated by blanks (default \"2:1,0 1:0,0\"); other counts are skipped\n"
    "\n"
    "A progress line (files done, files a second, time left) goes to standard error when it is\n"
    "a terminal.\n"
    "\n"
    "Exit status: 0 nothing wrong; 1 something was found wrong (check), or a song could not be\n"
    "measured or a file not imported; 2 a bad command line, settings or database; 130 stopped\n"
    "by Ctrl-C or SIGTERM (what was done is kept).\n";

namespace {

// Refuses empty text, trailing letters and numbers too large for an int, as well as those below
// `least`. With a least of 1, "--jobs 0" fails, so a 0 left in room or jobs can only mean that the
// option wasn't given.
int IntegerOption(const QString& option, const QString& value, int least)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < least)
        throw Failure(
            QStringLiteral("%1 needs a whole number of at least %2").arg(option).arg(least));
    return number;
}

} // namespace

// Expects the arguments without the program's name, since the first word that is no option becomes
// the command. An option given twice keeps its last value.
CatalogueOptions ParseCatalogueOptions(const QStringList& arguments)
{
    CatalogueOptions options;
    QStringList plain;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Takes the next argument and moves i onto it, so the loop doesn't read it again as an
        // option. It accepts whatever stands there: "--filter --csv" filters by the text "--csv".
        // `argument` stays bound to the option itself, which is why the message can still name it
        // after i has moved.
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw Failure(QStringLiteral("%1 needs a value").arg(argument));
            return arguments[++i];
        };
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            options.help = true;
        else if (argument == QLatin1String("--csv"))
            options.csv = true;
        else if (argument == QLatin1String("--dry-run"))
            options.dryRun = true;
        else if (argument == QLatin1String("--again"))
            options.again = true;
        else if (argument == QLatin1String("--settings"))
            options.settings = value();
        else if (argument == QLatin1String("--room"))
            options.room = IntegerOption(argument, value(), 1);
        else if (argument == QLatin1String("--jobs"))
            options.jobs = IntegerOption(argument, value(), 1);
        else if (argument == QLatin1String("--filter"))
            options.filter = value();
        else if (argument == QLatin1String("--pattern"))
            options.pattern = value();
        else if (argument == QLatin1String("--streams"))
            options.streams = value();
        else if (argument == QLatin1String("--target")) {
            // Both ends of the range are allowed. A negative number such as -14 causes no trouble,
            // because value() takes it before it could be looked at as an argument.
            bool ok = false;
            const double target = value().toDouble(&ok);
            if (!ok || target < -60 || target > 0)
                throw Failure(QStringLiteral("--target needs a loudness of -60 to 0 LUFS"));
            // Stored in an optional, so a target of 0 differs from none given, which leaves the
            // choice to the settings.
            options.target = target;
        } else if (argument.startsWith(QLatin1String("--")))
            throw Failure(QStringLiteral("unknown option %1").arg(argument));
        else
            plain.append(argument);
    }
    // Help needs no command, so this comes before the checks on the plain words. It comes after
    // the loop, though, so an unknown option beside --help still raises its Failure.
    if (options.help)
        return options;
    if (plain.isEmpty())
        throw Failure(QStringLiteral("name a command: check, loudness or import DIR"));
    options.command = plain.takeFirst();
    if (options.command == QLatin1String("import")) {
        // Exactly one word may be left after the command: "import" alone fails here, and so does
        // "import A B".
        if (plain.size() != 1)
            throw Failure(QStringLiteral("import needs one share folder"));
        options.folder = plain.takeFirst();
    } else if (options.command != QLatin1String("check") &&
               options.command != QLatin1String("loudness"))
        throw Failure(QStringLiteral("unknown command %1").arg(options.command));
    // Import has used up its words by now, so this catches extras after check or loudness: "check
    // a b" gives "unexpected a b".
    if (!plain.isEmpty())
        throw Failure(QStringLiteral("unexpected %1").arg(plain.join(QLatin1Char(' '))));
    return options;
}
