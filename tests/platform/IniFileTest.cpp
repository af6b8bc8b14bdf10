#include "platform/IniFile.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

TEST(ProfileInteger, FollowsTheIntegerRuleOfTheSettings)
{
    const int kNone = -99; // the fallback, given back for texts that do not convert
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"0x1F", 31},      {"0X1f", 31},
        {"$1F", 31},       {"abc", kNone},
        {"", kNone},       {"0x", kNone},
        {"$", kNone},      {"42", 42},
        {"-5", -5},        {"+7", 7},
        {"12abc", kNone},  {"1.5", kNone},
        {"0x-1", kNone},   {"2147483648", kNone},
        {"$FFFFFFFF", -1}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProfileInteger(QString::fromUtf8(c.text), kNone), c.expected) << c.text;
}

TEST(IniFile, FindsSectionsAndKeysRegardlessOfCaseAndTrimsValues)
{
    TestProgramFolder folder;
    folder.WriteFile(QStringLiteral("a.ini"), "\xEF\xBB\xBF"
                                              "; comment\r\n"
                                              "[PlayerKaraoke]\r\n"
                                              "  ServerLaguHost =  db.venue  \r\n"
                                              "Quoted=\"with blanks \"\r\n"
                                              "VolAwal=0x1F\r\n"
                                              "VolAwal=99\r\n"
                                              "[playerkaraoke]\r\n"
                                              "DatabaseLagu=second-section-ignored\r\n"
                                              "[ Other ]\n"
                                              "Key=Value=With=Equals\n");
    const IniFile ini(folder.Path() + QStringLiteral("a.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("playerkaraoke"), QStringLiteral("SERVERLAGUHOST"),
                             QString()),
              QStringLiteral("db.venue"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("PlayerKaraoke"), QStringLiteral("Quoted"), QString()),
              QStringLiteral("with blanks "));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("PlayerKaraoke"), QStringLiteral("VolAwal"), 0), 31);
    EXPECT_EQ(ini.ReadString(QStringLiteral("PlayerKaraoke"), QStringLiteral("DatabaseLagu"),
                             QStringLiteral("default")),
              QStringLiteral("default"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("key"), QString()),
              QStringLiteral("Value=With=Equals"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Missing"), QStringLiteral("key"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST(IniFile, MissingFileReadsAsEmptyAndUnreadableFileRaises)
{
    TestProgramFolder folder;
    const IniFile missing(folder.Path() + QStringLiteral("missing.ini"));
    EXPECT_EQ(missing.ReadInteger(QStringLiteral("A"), QStringLiteral("B"), 7), 7);

    folder.WriteFile(QStringLiteral("folder.ini/inside"), "x");
    EXPECT_THROW(IniFile(folder.Path() + QStringLiteral("folder.ini")), std::exception);
}
