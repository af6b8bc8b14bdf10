// The plain helpers every floor uses: cut captions, quoted texts, activity-log lines.
#include "shared/LogLine.h"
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
