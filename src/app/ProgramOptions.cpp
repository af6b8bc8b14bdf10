/*
 * Turns the command line into one ProgramOptions value and supplies the help text. Arguments are
 * read left to right: a help or version request or an error ends the reading at once, while
 * --check and --folder are only noted. The rule that ties those two together is tested after the
 * loop, so their order does not matter.
 */
#include "app/ProgramOptions.h"

namespace {

// Starts from fresh options, so a mode or folder read earlier is not carried into the error.
ProgramOptions Wrong(const QString& error)
{
    ProgramOptions options;
    options.mode = ProgramOptions::Mode::Wrong;
    options.error = error;
    return options;
}

} // namespace

ProgramOptions ParseProgramOptions(int argc, const char* const argv[])
{
    ProgramOptions options;
    bool folderGiven = false;
    for (int i = 1; i < argc; ++i) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            options.mode = ProgramOptions::Mode::Help;
            // The rest is not looked at: "--help --bogus" gives Help, "--bogus --help" gives
            // Wrong.
            return options;
        }
        if (option == QLatin1String("--version")) {
            options.mode = ProgramOptions::Mode::Version;
            return options;
        }
        if (option == QLatin1String("--check")) {
            options.mode = ProgramOptions::Mode::Check;
        } else if (option == QLatin1String("--folder")) {
            if (i + 1 >= argc)
                return Wrong(QStringLiteral("--folder needs a folder"));
            // Taken whatever it looks like, and skipped by the loop: in "--folder --check" the
            // folder is "--check". When the option is repeated, the last folder stands.
            options.folder = QString::fromLocal8Bit(argv[++i]);
            folderGiven = true;
        } else {
            return Wrong(QStringLiteral("unknown option \"%1\"").arg(option));
        }
    }
    // The flag, unlike a test for an empty folder, also catches an empty DIR given without
    // --check.
    if (folderGiven && options.mode != ProgramOptions::Mode::Check)
        return Wrong(QStringLiteral("--folder goes with --check"));
    return options;
}

QString ProgramHelpText()
{
    return QStringLiteral(
        "usage: roomplayer [--check [--folder DIR]] [--version] [--help]\n"
        "\n"
        "The player of one karaoke room. Without options it starts the room's window over both\n"
        "displays, with setting.ini and dsp.ini read from the program folder: the executable's\n"
        "folder when it holds setting.ini, else the working folder when that holds one, else\n"
        "the executable's folder (where the player then runs on its defaults).\n"
        "\n"
        "  --check         check, without starting the window, everything the player needs:\n"
        "                  the settings, both databases and their procedures, this PC's room,\n"
        "                  the song shares, the folders and pictures, the page, the audio\n"
        "                  output, the audio processor's link, ICMP and the X11 display;\n"
        "                  one line each, with OK or the problem and its fix\n"
        "  --folder DIR    with --check: check the program folder DIR\n"
        "  --version       print the version and exit\n"
        "  --help          print this text and exit\n"
        "\n"
        "Exit status:\n"
        "  0  the player ended normally, or every check passed\n"
        "  1  --check found at least one problem\n"
        "  2  the command line is not understood\n"
        "\n"
        "Example: roomplayer --check --folder /srv/roomplayer\n");
}
