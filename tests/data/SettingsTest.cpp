// The settings of setting.ini and dsp.ini: defaults, every key in its section, and unreadable
// files; what the check says of who may drive the room.
#include "check/CheckReport.h"
#include "check/CommandServerCheck.h"
#include "data/Tfmodule.h"
#include "support/TestFolders.h"

#include <cstdio>
#include <gtest/gtest.h>

// Writes setting.ini and dsp.ini into a test folder, builds a Tfmodule from the folder's path and
// compares its fields with the values expected. The files have to be in place before the module is
// built, because the fields are compared straight after construction with no load call between.
// Helpers fill one section, [CommandServer] or [Linux], around fixed loopback hosts, so a table of
// cases varies only the lines under test. The access check is run on such a module too, its report
// captured in a temporary stream and compared line by line. The last test covers which of two
// folders is chosen as the program folder.
TEST(Settings, WithoutFilesEverySettingHasItsDefault)
{
    TestProgramFolder folder;
    const Tfmodule module(folder.Path());
    EXPECT_EQ(module.FullPath, folder.Path());
    EXPECT_EQ(module.ServerLaguHost, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(module.ServerTransaksi, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(module.DatabaseLagu, QString());
    EXPECT_EQ(module.iVolAwal, 0);
    EXPECT_EQ(module.monitor, 0);
    EXPECT_EQ(module.ComPortnya, QString());
    EXPECT_EQ(module.micDefault, 0);
    EXPECT_EQ(module.MaxConnections, 256);
    EXPECT_EQ(module.MaxConnectionsPerPeer, 32);
    EXPECT_EQ(module.AllowFrom, QString());                  // anyone
    EXPECT_EQ(module.AudioOutput, QStringLiteral("pulse,")); // the sound server first
    EXPECT_EQ(module.UserDBLagu.size(), 16);
    EXPECT_EQ(module.PassDBLagu.size(), 37);
    EXPECT_EQ(module.CommandKey.size(), 13);
    EXPECT_EQ(module.CatalogueConnectionString(),
              QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=10.0.0.1;Database=;User=") +
                  module.UserDBLagu + QStringLiteral(";Password=") + module.PassDBLagu +
                  QStringLiteral(";Option=3;"));
    // The database name is fixed in this string: it is present although DatabaseLagu is empty
    // here.
    EXPECT_TRUE(module.AuthenConnectionString().startsWith(
        QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=10.0.0.1;Database=authentification;"
                       "User=")));
}

TEST(Settings, EveryKeyIsReadFromItsFileAndSection)
{
    TestProgramFolder folder;
    // The numbers are written in several notations on purpose of the checks below: 0x1F is 1*16+15
    // = 31, $10 is 16 and 0x20 is 32, while VolMaster=2 is plain decimal.
    folder.WriteFile(QStringLiteral("setting.ini"),
                     "[PlayerKaraoke]\n"
                     "ServerLaguHost=127.0.0.1;Port=3307\n"
                     "DatabaseLagu=karaoke\n"
                     "VolMaster=2\nVolAwal=0x1F\nMonitorPerintah=1\nIntervalPromo=$10\n"
                     "DSPType=abc\n"
                     "[Transaksi]\nServerTransaksi=127.0.0.2\n"
                     "[CommandServer]\nMaxConnections=0x20\nMaxConnectionsPerPeer=4\n"
                     "AllowFrom= 192.168.1.20, 10.0.0.0/8 \n"
                     "[Security]\nDatabaseUser=venue\nDatabasePassword=pw;x\nCommandKey=k\n"
                     "[Linux]\nPromoFolder=/srv/promo\n");
    // MIC is present without a value, which has to read as 0, the same as a missing key.
    folder.WriteFile(QStringLiteral("dsp.ini"), "[DSP]\nComPort=/dev/ttyUSB0\n[DEFAULT]\nMIC=\n");
    const Tfmodule module(folder.Path());
    EXPECT_EQ(module.ServerLaguHost, QStringLiteral("127.0.0.1;Port=3307"));
    EXPECT_EQ(module.DatabaseLagu, QStringLiteral("karaoke"));
    EXPECT_EQ(module.iVolMas, 2);
    EXPECT_EQ(module.iVolAwal, 31);
    EXPECT_EQ(module.monitor, 1);
    EXPECT_EQ(module.intervalpromo, 16);
    // "abc" is not a number and reads as 0; the rest of the file is still read.
    EXPECT_EQ(module.TyeDSP, 0);
    EXPECT_EQ(module.ServerTransaksi, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(module.MaxConnections, 32);
    EXPECT_EQ(module.MaxConnectionsPerPeer, 4);
    // Only the blanks around the whole value are dropped. The one after the comma stays, so code
    // that splits the list has to trim each entry itself.
    EXPECT_EQ(module.AllowFrom, QStringLiteral("192.168.1.20, 10.0.0.0/8"));
    EXPECT_EQ(module.ComPortnya, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(module.micDefault, 0);
    EXPECT_EQ(module.PromoFolder, QStringLiteral("/srv/promo"));
    // Plain concatenation: the host's ";Port=" and the password's ";" go in unchanged.
    EXPECT_EQ(module.CatalogueConnectionString(),
              QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=127.0.0.1;Port=3307;"
                             "Database=karaoke;User=venue;Password=pw;x;Option=3;"));
}

TEST(Settings, AnUnreadableSettingFileLeavesItsFieldsEmptyAndTheOtherFileIsStillRead)
{
    TestProgramFolder folder;
    // A file below setting.ini makes setting.ini itself a folder, so it exists but cannot be read
    // as a file.
    folder.WriteFile(QStringLiteral("setting.ini/not-a-file"), "x");
    folder.WriteFile(QStringLiteral("dsp.ini"), "[DEFAULT]\nMIC=12\n");
    const Tfmodule module(folder.Path());
    // Empty, and not the default host that a missing setting.ini gives: a missing file and an
    // unreadable one are different cases.
    EXPECT_EQ(module.ServerLaguHost, QString());
    EXPECT_EQ(module.ServerTransaksi, QString());
    EXPECT_EQ(module.micDefault, 12);
    EXPECT_EQ(module.UserDBLagu.size(), 16);
}

TEST(Settings, MaxConnectionsBelowOneOrNotANumberIsTheDefault)
{
    // Two numbers below one, a word, and a key with nothing after the equals sign.
    for (const char* value : {"0", "-5", "many", ""}) {
        SCOPED_TRACE(value);
        TestProgramFolder folder;
        // The QByteArray has to come first: it makes each + a concatenation, where a literal plus
        // a const char* would not compile.
        folder.WriteFile(QStringLiteral("setting.ini"),
                         QByteArray("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                                    "ServerTransaksi=127.0.0.1\n[CommandServer]\nMaxConnections=") +
                             value + "\n");
        EXPECT_EQ(Tfmodule(folder.Path()).MaxConnections, 256);
    }
}

namespace {

// The module read from a setting.ini whose [CommandServer] section holds `lines` (servers on
// loopback).
Tfmodule WithCommandServer(const TestProgramFolder& folder, const QByteArray& lines)
{
    // The access check's test calls this three times on one folder, so it relies on each write
    // replacing the file before.
    folder.WriteFile(QStringLiteral("setting.ini"),
                     "[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                     "ServerTransaksi=127.0.0.1\n[CommandServer]\n" +
                         lines);
    return Tfmodule(folder.Path());
}

// What the check says of AllowFrom, line by line.
QStringList CommandServerCheckLines(const Tfmodule& module, int& problems)
{
    std::FILE* out = std::tmpfile();
    CheckReport report(out);
    CheckCommandServerAccess(module, report);
    // The count is assigned and not added up, so it belongs to this call alone: the caller sees 0,
    // then 2, then 1 from the same variable.
    problems = report.Problems();
    // The stream was just written to. C requires a reposition before reading from it, and the
    // reading has to start at the first line.
    std::rewind(out);
    QByteArray text;
    char buffer[4096];
    // fread returns 0 at the end of the stream, which ends the loop. The buffer has no terminating
    // zero, so the length read goes along with it.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, qsizetype(got));
    std::fclose(out);
    // The newline that ends the last line would leave an empty string behind it. Skipping empty
    // parts makes the list's size the number of lines reported.
    return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// One address can never fill the bound: its share stays below MaxConnections.
TEST(Settings, ConnectionsPerPeerHaveADefaultAndStayBelowTheBound)
{
    // The share is cut to one less than the bound, but not below one: 500 against the default 256
    // gives 255, the default share 32 against 10 gives 9, and a bound of 1 still leaves 1. Zero or
    // a word falls back to 32 first.
    const struct {
        const char* lines;
        int perPeer;
    } cases[] = {{"", 32},
                 {"MaxConnectionsPerPeer=0\n", 32},
                 {"MaxConnectionsPerPeer=many\n", 32},
                 {"MaxConnectionsPerPeer=5\n", 5},
                 {"MaxConnectionsPerPeer=500\n", 255},
                 {"MaxConnections=10\n", 9},
                 {"MaxConnections=2\nMaxConnectionsPerPeer=2\n", 1},
                 {"MaxConnections=1\n", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        TestProgramFolder folder;
        EXPECT_EQ(WithCommandServer(folder, c.lines).MaxConnectionsPerPeer, c.perPeer);
    }
}

// Runs the check on three lists: none, one with a valid entry among two bad ones, and one with no
// entry at all. Only bad entries and an empty list count as problems; letting anyone in is a
// warning.
TEST(Settings, TheCheckWarnsOfAnyoneAndNamesEachEntryThatLetsNoOneIn)
{
    TestProgramFolder folder;
    int problems = 0;
    QStringList lines = CommandServerCheckLines(WithCommandServer(folder, ""), problems);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(
        "WARNING command server: [CommandServer] AllowFrom is empty: any device on the venue's "
        "network")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("does not authenticate")));
    EXPECT_EQ(problems, 0) << "a warning is not a problem";

    // One entry is good, one is a host name, and one has a prefix of 40 where an IPv4 address has
    // only 32 bits. That makes two problem lines and then the line of what is let in.
    lines = CommandServerCheckLines(
        WithCommandServer(folder, "AllowFrom=192.168.1.20, cashier.local, 10.0.0.0/40\n"),
        problems);
    EXPECT_EQ(problems, 2);
    // Has to be an ASSERT: the lines are indexed next, and a shorter list would be read past its
    // end.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(
        "PROBLEM command server: [CommandServer] AllowFrom entry \"cashier.local\" is not an "
        "address or a network, so it lets no one in -- fix: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"10.0.0.0/40\"")));
    EXPECT_EQ(lines[2],
              QStringLiteral("OK      command server: connections only from 192.168.1.20"));

    // Nothing valid at all: no controller can connect, which is said once more.
    lines = CommandServerCheckLines(WithCommandServer(folder, "AllowFrom=,\n"), problems);
    // A lone comma is a list that was set but names no one, hence a problem, whereas an unset
    // AllowFrom lets anyone in and only warns.
    EXPECT_EQ(problems, 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("no controller can connect")))
        << lines[0].toStdString();
}

namespace {

// A setting as read from a setting.ini whose [Linux] section holds `line` alone (servers on
// loopback).
QString LinuxSetting(const char* line, QString Tfmodule::*setting)
{
    // The member pointer picks the field to hand back, so one helper serves every QString setting.
    TestProgramFolder folder;
    folder.WriteFile(QStringLiteral("setting.ini"),
                     QByteArray("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                                "ServerTransaksi=127.0.0.1\n[Linux]\n") +
                         line);
    // The module is a temporary that ends with this statement. Returning QString by value keeps
    // the text alive for the caller.
    return Tfmodule(folder.Path()).*setting;
}

} // namespace

// The value is matched whole, after trimming and without regard to case: " FASTER " counts, but
// "fast" does not and gives "finer".
TEST(Settings, OnlyFasterPicksTheFasterKeyEngine)
{
    const struct {
        const char* line;
        const char* engine;
    } cases[] = {{"", "finer"},
                 {"KeyEngine=faster\n", "faster"},
                 {"KeyEngine= FASTER \n", "faster"},
                 {"KeyEngine=finer\n", "finer"},
                 {"KeyEngine=fast\n", "finer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LinuxSetting(c.line, &Tfmodule::KeyEngine), QLatin1String(c.engine));
    }
}

// The video settings are kept as written, in lower case, so that the preflight check can name a
// value it does not know; the player draws the native way for any but "software".
TEST(Settings, TheVideoSettingsAreKeptAsWritten)
{
    // The field is part of each case, so one loop covers both settings. Unlike KeyEngine, an
    // unknown value such as "gpu" is not replaced by the default; only a missing key is.
    const struct {
        const char* line;
        QString Tfmodule::*field;
        const char* value;
    } cases[] = {{"", &Tfmodule::VideoPath, "native"},
                 {"VideoPath= Software \n", &Tfmodule::VideoPath, "software"},
                 {"VideoPath=gpu\n", &Tfmodule::VideoPath, "gpu"},
                 {"", &Tfmodule::VideoOutput, "auto"},
                 {"VideoOutput=X11\n", &Tfmodule::VideoOutput, "x11"},
                 {"VideoOutput=opengl\n", &Tfmodule::VideoOutput, "opengl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LinuxSetting(c.line, c.field), QLatin1String(c.value));
    }
}

// Any value but "off" reads as "on", even 0, which might be expected to switch the notes off.
TEST(Settings, OnlyOffKeepsTheTvFreeOfNotes)
{
    const struct {
        const char* line;
        const char* notes;
    } cases[] = {
        {"", "on"}, {"TvNotes= OFF \n", "off"}, {"TvNotes=on\n", "on"}, {"TvNotes=0\n", "on"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LinuxSetting(c.line, &Tfmodule::TvNotes), QLatin1String(c.notes));
    }
}

// The three steps build on each other: the folders start without settings, then the working folder
// gets a file, then the executable's folder too, which wins once both have one.
TEST(Settings, TheProgramFolderIsTheExecutablesUnlessOnlyTheWorkingFolderHoldsSettings)
{
    TestProgramFolder executable;
    TestProgramFolder working;
    const QString bin = executable.Path(), here = working.Path();
    EXPECT_EQ(DefaultProgramFolder(bin, here), bin); // neither holds settings
    // An empty file is enough: it is the file's presence that decides, not what it holds.
    working.WriteFile(QStringLiteral("setting.ini"), "");
    EXPECT_EQ(DefaultProgramFolder(bin, here), here); // an installed executable
    executable.WriteFile(QStringLiteral("setting.ini"), "");
    EXPECT_EQ(DefaultProgramFolder(bin, here), bin); // a copy beside its settings
}
