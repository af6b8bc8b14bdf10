// The INI reader: sections and keys regardless of case, the integer rule, encodings, and missing
// or unreadable files.
#include "platform/IniFile.h"
#include "support/TestFolders.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

// Checks how settings text becomes values, from a single integer up to whole files.
// ParseProfileInteger is tested directly on strings; the other tests write bytes into a
// TestProgramFolder, build an IniFile on the path and query it by section and key. Each read
// passes a fallback, and most fallbacks differ from the value expected, which tells a found key
// from a missing one. The file must be written before its IniFile is built.
TEST(ProfileInteger, FollowsTheIntegerRuleOfTheSettings)
{
    const int kNone = -99; // the fallback, given back for texts that do not convert
    // Hexadecimal takes either prefix: 0x1F and $1F are both 1 * 16 + 15 = 31. It may fill all 32
    // bits, so $FFFFFFFF wraps to -1, while decimal 2147483648 is one past the largest int and
    // gives the fallback. A bare prefix, a sign after the prefix or trailing letters also give the
    // fallback. The lowest int is written as -2147483647 - 1 because 2147483648 itself doesn't fit
    // an int literal.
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
                                              "Empty=\r\n"
                                              ";Commented=1\r\n"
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
    // A key is named when it has a line of its own, an empty value too.
    const QString player = QStringLiteral("PLAYERKARAOKE");
    EXPECT_TRUE(ini.Names(player, QStringLiteral("serverlaguhost")));
    EXPECT_TRUE(ini.Names(player, QStringLiteral("Empty")));
    EXPECT_FALSE(ini.Names(player, QStringLiteral("Commented")));
    EXPECT_FALSE(ini.Names(player, QStringLiteral("DatabaseLagu")));
    EXPECT_FALSE(ini.Names(QStringLiteral("Missing"), QStringLiteral("key")));
    // The first section of a name gives the keys, each once, in lower case.
    EXPECT_EQ(ini.Keys(player),
              QStringList({QStringLiteral("empty"), QStringLiteral("quoted"),
                           QStringLiteral("serverlaguhost"), QStringLiteral("volawal")}));
    EXPECT_TRUE(ini.Keys(QStringLiteral("Missing")).isEmpty());
}

TEST(IniFile, MissingFileReadsAsEmptyAndUnreadableFileRaises)
{
    TestProgramFolder folder;
    const IniFile missing(folder.Path() + QStringLiteral("missing.ini"));
    // A file that doesn't exist is no error: construction succeeds and the read returns its
    // fallback, 7.
    EXPECT_EQ(missing.ReadInteger(QStringLiteral("A"), QStringLiteral("B"), 7), 7);

    // Writing a file below folder.ini makes that path a directory. It exists but can't be read as
    // a file, so the constructor throws instead of yielding empty settings.
    folder.WriteFile(QStringLiteral("folder.ini/inside"), "x");
    EXPECT_THROW(IniFile(folder.Path() + QStringLiteral("folder.ini")), std::exception);
}

// Editors on the venue's other PCs save setting.ini and dsp.ini as UTF-16 with a byte-order
// mark, or as UTF-8 with or without one: every form reads as the same settings.
TEST(IniFile, ReadsUtf16AndUtf8WithTheirByteOrderMarksAsTheSameSettings)
{
    const QString text = QStringLiteral("[PlayerKaraoke]\r\n"
                                        "ServerLaguHost=127.0.0.1;Port=3307\r\n"
                                        "DatabaseLagu=lagu_\u00C4\u00E9\u20AC\r\n"
                                        "VolAwal=$1F\r\n"
                                        "[DSP]\r\n"
                                        "ComPort=/dev/ttyUSB0\r\n");
    // The encoder isn't given the WriteBom flag, so the bytes begin with exactly the mark passed
    // in, or with none.
    const auto encoded = [&text](QStringConverter::Encoding encoding, const QByteArray& mark) {
        return mark + QStringEncoder(encoding, QStringConverter::Flag::Stateless)(text);
    };
    const struct {
        const char* form;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", encoded(QStringConverter::Utf8, {})},
        {"UTF-8 with mark", encoded(QStringConverter::Utf8, "\xEF\xBB\xBF")},
        {"UTF-16LE with mark", encoded(QStringConverter::Utf16LE, "\xFF\xFE")},
        {"UTF-16BE with mark", encoded(QStringConverter::Utf16BE, "\xFE\xFF")},
    };
    TestProgramFolder folder;
    // Each pass overwrites the same setting.ini and then builds a new IniFile, so the checks see
    // that case's bytes; c.form names the encoding in a failure.
    for (const auto& c : cases) {
        folder.WriteFile(QStringLiteral("setting.ini"), c.bytes);
        const IniFile ini(folder.Path() + QStringLiteral("setting.ini"));
        // The fallback "-" matches none of the expected values, so a key lost through wrong
        // decoding fails its check.
        const auto read = [&ini](const char* section, const char* key) {
            return ini.ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("-"));
        };
        EXPECT_EQ(read("playerkaraoke", "ServerLaguHost"), QStringLiteral("127.0.0.1;Port=3307"))
            << c.form;
        EXPECT_EQ(read("PlayerKaraoke", "DatabaseLagu"), QStringLiteral("lagu_\u00C4\u00E9\u20AC"))
            << c.form;
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("PlayerKaraoke"), QStringLiteral("VolAwal"), 0),
                  31)
            << c.form;
        EXPECT_EQ(read("DSP", "ComPort"), QStringLiteral("/dev/ttyUSB0")) << c.form;
    }
}
