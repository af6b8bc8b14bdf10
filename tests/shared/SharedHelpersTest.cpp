// The plain helpers every floor uses: cut captions, quoted texts, activity-log lines, a peer's
// text as the logs write it.
#include "shared/LogLine.h"
#include "shared/PeerText.h"
#include "shared/Quote.h"
#include "shared/TruncText.h"

#include <gtest/gtest.h>

TEST(TruncText, KeepsShortTextsAndCutsLongOnesToExactlyNWithAnEllipsis)
{
    const QString ellipsis(QChar(0x2026));
    // n counts the ellipsis too: Hello! at 5 keeps four letters plus the ellipsis, and at 1 the
    // ellipsis stands alone. A text of exactly n characters is left whole.
    const struct {
        const char* text;
        int n;
        QString expected;
    } cases[] = {
        {"", 5, QString()},
        {"Hello", 5, QStringLiteral("Hello")},
        {"Hello!", 5, QStringLiteral("Hell") + ellipsis},
        {"Bengawan Solo", 1, ellipsis},
        {"abc", 0, QString()},
    };
    for (const auto& c : cases) {
        const QString result = TruncText(QString::fromUtf8(c.text), c.n);
        EXPECT_EQ(result, c.expected) << c.text << " / " << c.n;
        EXPECT_LE(result.size(), std::max(c.n, 0));
    }
}

TEST(Quoted, DoublesInnerQuotesAndKeepsEverythingElse)
{
    EXPECT_EQ(Quoted(QString()), QStringLiteral("''"));
    EXPECT_EQ(Quoted(QStringLiteral("A'B")), QStringLiteral("'A''B'"));
    // Two inner quotes double to four, and the enclosing pair makes six.
    EXPECT_EQ(Quoted(QStringLiteral("''")), QStringLiteral("''''''"));
    // A backslash is an ordinary character here and does not shield the quote after it from
    // doubling.
    EXPECT_EQ(Quoted(QStringLiteral("a\\'b")), QStringLiteral("'a\\''b'"));
}

TEST(LogLine, HasTheStarTheTimeAndTheArrowWithoutBlanks)
{
    // Hours, minutes and seconds are padded to two digits, 5 becoming 05.
    EXPECT_EQ(FormatLogLine(QTime(14, 5, 9), QStringLiteral("Form Create Fplayer")),
              QStringLiteral("*14:05:09 =>Form Create Fplayer"));
    EXPECT_EQ(FormatLogLine(QTime(0, 0, 0), QStringLiteral("Play Promo boom")),
              QStringLiteral("*00:00:00 =>Play Promo boom"));
}

TEST(PeerText, LongTextsAreCutWithTheirLengthAndNothingBreaksOrForgesALine)
{
    const QString a200(200, QLatin1Char('a'));
    const QString cut = QStringLiteral("\u2026 (%1 characters)");
    const struct {
        QString text;
        QString written;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("37#123"), QStringLiteral("37#123")},
        {QStringLiteral("0#lagu \u00e9\u4e2d\U0001F3A4"),
         QStringLiteral("0#lagu \u00e9\u4e2d\U0001F3A4")},
        {a200, a200},
        {a200 + QLatin1Char('b'), a200 + cut.arg(201)},
        {QStringLiteral("99#") + QString(3997, QLatin1Char('x')),
         QStringLiteral("99#") + QString(197, QLatin1Char('x')) + cut.arg(4000)},
        // The cut keeps a surrogate pair whole.
        {QString(199, QLatin1Char('a')) + QStringLiteral("\U0001F3A4b"),
         QString(199, QLatin1Char('a')) + cut.arg(202)},
        {QStringLiteral("x\r\n*23:59:59 =>Form Fplayer Close"),
         QStringLiteral("x\\r\\n*23:59:59 =>Form Fplayer Close")},
        {QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
        // A backslash is doubled, so "\\r" as sent never reads as an escaped CR.
        {QStringLiteral("a\\r"), QStringLiteral("a\\\\r")},
        {QString::fromUtf16(u"5\0x\x1b[2J\x7f", 8), QStringLiteral("5\\x00x\\x1B[2J\\x7F")},
        {QStringLiteral("a\u0085b\u2028c\u2029d"), QStringLiteral("a\\x85b\\u{2028}c\\u{2029}d")},
        {QStringLiteral("\u202Eevil"), QStringLiteral("\\u{202E}evil")}, // turns a line around
        {QString(QChar(0xD800)) + QLatin1Char('z'), QStringLiteral("\\u{D800}z")},
        // The escapes of a cut text come after the cut: the first 200 characters as sent.
        {QString(200, QLatin1Char('\n')) + QLatin1Char('x'),
         QString(200, QLatin1Char('\n')).replace(QLatin1Char('\n'), QStringLiteral("\\n")) +
             cut.arg(201)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeerText(c.text), c.written) << c.text.toStdString();

    // A line of a peer's own never takes the shape of the player's lines.
    EXPECT_EQ(PeerLine(QStringLiteral("*23:59:59 =>Form Fplayer Close")),
              QStringLiteral("\\x2A23:59:59 =>Form Fplayer Close"));
    EXPECT_EQ(PeerLine(QStringLiteral("4#*")), QStringLiteral("4#*"));
    // The log's own guard escapes what breaks a line and leaves backslashes (paths) alone.
    EXPECT_EQ(OneLine(QStringLiteral("\\\\host\\share: a\r\nb")),
              QStringLiteral("\\\\host\\share: a\\r\\nb"));
}
