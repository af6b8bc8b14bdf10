// The settings of setting.ini and dsp.ini: defaults, every key in its section, and unreadable
// files.
#include "data/Tfmodule.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

// Constructs Tfmodule on a temporary program folder and compares its public fields with what
// setting.ini and dsp.ini hold. The constructor does the reading, so each test writes its files
// first and changes nothing afterwards. The cases run from absent files through complete and
// unreadable ones to single values that fall back to a default. The last test covers the earlier
// step, the choice of the folder in which those files are looked for.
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
    EXPECT_EQ(module.AudioOutput, QStringLiteral("pulse,")); // the sound server first
    // Only the lengths of these defaults are fixed here; the connection string below takes the
    // values from the module itself.
    EXPECT_EQ(module.UserDBLagu.size(), 16);
    EXPECT_EQ(module.PassDBLagu.size(), 37);
    EXPECT_EQ(module.CommandKey.size(), 13);
    // An unset database name leaves "Database=" empty instead of dropping the option.
    EXPECT_EQ(module.CatalogueConnectionString(),
              QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=10.0.0.1;Database=;User=") +
                  module.UserDBLagu + QStringLiteral(";Password=") + module.PassDBLagu +
                  QStringLiteral(";Option=3;"));
    EXPECT_TRUE(module.AuthenConnectionString().startsWith(
        QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=10.0.0.1;Database=authentification;"
                       "User=")));
}

TEST(Settings, EveryKeyIsReadFromItsFileAndSection)
{
    TestProgramFolder folder;
    // Integers may be decimal or hexadecimal with either prefix: 0x1F reads as 31, $10 as 16 and
    // 0x20 as 32. Text that is no number, like abc, reads as 0, and so does the empty MIC in
    // dsp.ini.
    folder.WriteFile(QStringLiteral("setting.ini"),
                     "[PlayerKaraoke]\n"
                     "ServerLaguHost=127.0.0.1;Port=3307\n"
                     "DatabaseLagu=karaoke\n"
                     "VolMaster=2\nVolAwal=0x1F\nMonitorPerintah=1\nIntervalPromo=$10\n"
                     "DSPType=abc\n"
                     "[Transaksi]\nServerTransaksi=127.0.0.2\n"
                     "[CommandServer]\nMaxConnections=0x20\n"
                     "[Security]\nDatabaseUser=venue\nDatabasePassword=pw;x\nCommandKey=k\n"
                     "[Linux]\nPromoFolder=/srv/promo\n");
    folder.WriteFile(QStringLiteral("dsp.ini"), "[DSP]\nComPort=/dev/ttyUSB0\n[DEFAULT]\nMIC=\n");
    const Tfmodule module(folder.Path());
    EXPECT_EQ(module.ServerLaguHost, QStringLiteral("127.0.0.1;Port=3307"));
    EXPECT_EQ(module.DatabaseLagu, QStringLiteral("karaoke"));
    EXPECT_EQ(module.iVolMas, 2);
    EXPECT_EQ(module.iVolAwal, 31);
    EXPECT_EQ(module.monitor, 1);
    EXPECT_EQ(module.intervalpromo, 16);
    EXPECT_EQ(module.TyeDSP, 0);
    EXPECT_EQ(module.ServerTransaksi, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(module.MaxConnections, 32);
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
    // Writing a file below this path makes setting.ini a folder, so it exists but cannot be read
    // as a file.
    folder.WriteFile(QStringLiteral("setting.ini/not-a-file"), "x");
    folder.WriteFile(QStringLiteral("dsp.ini"), "[DEFAULT]\nMIC=12\n");
    const Tfmodule module(folder.Path());
    EXPECT_EQ(module.ServerLaguHost, QString());
    EXPECT_EQ(module.ServerTransaksi, QString());
    EXPECT_EQ(module.micDefault, 12);
    // The user name keeps its built-in value even though the file that could replace it was
    // unreadable.
    EXPECT_EQ(module.UserDBLagu.size(), 16);
}

TEST(Settings, MaxConnectionsBelowOneOrNotANumberIsTheDefault)
{
    // Two numbers below the minimum of one, a word and an empty value; all four end at 256, not at
    // 0 or at the nearest valid number.
    for (const char* value : {"0", "-5", "many", ""}) {
        SCOPED_TRACE(value);
        TestProgramFolder folder;
        folder.WriteFile(QStringLiteral("setting.ini"),
                         QByteArray("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                                    "ServerTransaksi=127.0.0.1\n[CommandServer]\nMaxConnections=") +
                             value + "\n");
        EXPECT_EQ(Tfmodule(folder.Path()).MaxConnections, 256);
    }
}

namespace {

// A setting as read from a setting.ini whose [Linux] section holds `line` alone (servers on
// loopback).
QString LinuxSetting(const char* line, QString Tfmodule::*setting)
{
    // The line comes last, directly under [Linux]. An empty line leaves that section without keys,
    // which is how callers test the default.
    TestProgramFolder folder;
    folder.WriteFile(QStringLiteral("setting.ini"),
                     QByteArray("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                                "ServerTransaksi=127.0.0.1\n[Linux]\n") +
                         line);
    // The member pointer selects the field. Returning by value matters, as the module is a
    // temporary that is gone when the function returns.
    return Tfmodule(folder.Path()).*setting;
}

} // namespace

TEST(Settings, OnlyFasterPicksTheFasterKeyEngine)
{
    // The value is compared without regard to case or surrounding blanks, so " FASTER " counts. It
    // must be the whole word: "fast" gives the default "finer".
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

TEST(Settings, OnlySoftwareKeepsTheVideoInTheWindowsPainting)
{
    // Anything but "software", in whatever case, ends as "native", including an unknown word like
    // "gpu".
    const struct {
        const char* line;
        const char* path;
    } cases[] = {{"", "native"},
                 {"VideoPath=Software\n", "software"},
                 {"VideoPath=native\n", "native"},
                 {"VideoPath=gpu\n", "native"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LinuxSetting(c.line, &Tfmodule::VideoPath), QLatin1String(c.path));
    }
}

TEST(Settings, TheProgramFolderIsTheExecutablesUnlessOnlyTheWorkingFolderHoldsSettings)
{
    TestProgramFolder executable;
    TestProgramFolder working;
    const QString bin = executable.Path(), here = working.Path();
    EXPECT_EQ(DefaultProgramFolder(bin, here), bin); // neither holds settings
    // An empty file is enough, since the choice rests on the file being there and not on its
    // content.
    working.WriteFile(QStringLiteral("setting.ini"), "");
    EXPECT_EQ(DefaultProgramFolder(bin, here), here); // an installed executable
    executable.WriteFile(QStringLiteral("setting.ini"), "");
    // Both folders now hold settings, and the executable's folder wins.
    EXPECT_EQ(DefaultProgramFolder(bin, here), bin); // a copy beside its settings
}
