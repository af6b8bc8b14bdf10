// The room's answers that roomweb reads: a table of good and bad texts for each kind.
#include "roomweb/RoomAnswers.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The four numbers are song, length, position and microphone. Only the last may be negative, and
// the whole text must match, without blanks or anything after it.
TEST(RoomAnswersTest, StatusAnswers)
{
    EXPECT_EQ(ParseStatusAnswer("11#0;1000;0;35"), (StatusAnswer{0, 1000, 0, 35}));
    EXPECT_EQ(ParseStatusAnswer("11#9003;215;17;-4"), (StatusAnswer{9003, 215, 17, -4}));
    // Both ends of a 32-bit int are accepted; the table below goes one past each, 2147483648 and
    // -2147483649, which must be refused and not wrapped round.
    EXPECT_EQ(ParseStatusAnswer("11#2147483647;0;0;-2147483648"),
              (StatusAnswer{2147483647, 0, 0, -2147483648}));
    for (const char* bad : {"",
                            "11#",
                            "11#1;2;3",
                            "11#1;2;3;4;5",
                            "11#1;2;3;4;",
                            "11#1;2;3;4 ",
                            " 11#1;2;3;4",
                            "11#+1;2;3;4",
                            "11#1;2;3;0x4",
                            "11#1;2;3;2147483648",
                            "11#1;2;3;-2147483649",
                            "11#1;2.5;3;4",
                            "11#-1;2;3;4",
                            "11#1;-2;3;4",
                            "11#1;2;-3;4",
                            "11#1;;3;4",
                            "11#1;2;3;-",
                            "12#1;2;3;4",
                            "11#1;2;3;99999999999",
                            "11#1;2;3;4\n",
                            "3#5"})
        EXPECT_FALSE(ParseStatusAnswer(QString::fromUtf8(bad))) << bad;
    // Kept out of the table because a C string would end at the null character and the case would
    // test a good answer.
    EXPECT_FALSE(ParseStatusAnswer(QStringLiteral("11#1;2;3;4") + QChar::Null));
    EXPECT_FALSE(ParseStatusAnswer(QStringLiteral("11#1;2;3;\u0664"))); // an Arabic-Indic digit
}

TEST(RoomAnswersTest, ActivationAndPositionAnswers)
{
    // The first number is bounded to 0 to 100, so 100 passes and 101 fails; the second may be
    // negative; the last is a flag that takes 0 or 1 and refuses 2.
    EXPECT_EQ(ParseActivationAnswer("1#50;35;0"), (ActivationAnswer{50, 35, false}));
    EXPECT_EQ(ParseActivationAnswer("1#100;-3;1"), (ActivationAnswer{100, -3, true}));
    for (const char* bad : {"1#50;35", "1#50;35;2", "1#101;35;0", "1#-1;35;0", "1#50;35;0;1",
                            "1#50;35;0#", "11#50;35;0", "", "99#"})
        EXPECT_FALSE(ParseActivationAnswer(bad)) << bad;

    // Here a # stands between the two numbers as well, so the semicolon form 7#40;215 is refused.
    // Neither number may be negative.
    EXPECT_EQ(ParsePositionAnswer("7#40#215"), (PositionAnswer{40, 215}));
    EXPECT_EQ(ParsePositionAnswer("7#0#0"), (PositionAnswer{0, 0}));
    for (const char* bad : {"7#40", "7#40;215", "7#40#215#1", "7#-1#215", "7##215", "17#40#215"})
        EXPECT_FALSE(ParsePositionAnswer(bad)) << bad;
}

TEST(RoomAnswersTest, OneNumberAnswers)
{
    // The function pointer lets one table drive four parsers; an empty value means the answer must
    // be refused.
    struct Case {
        std::optional<int> (*parse)(const QString&);
        const char* answer;
        std::optional<int> value;
    };
    // The ranges differ by parser: key and microphone take negative numbers, volume is held to 0
    // to 100, and the playing song starts at 0. Answers such as 33#5 and 44#1 show that the code
    // before the # must match whole, not by its first digit.
    const Case cases[] = {
        {ParseKeyAnswer, "3#5", 5},           {ParseKeyAnswer, "3#-2", -2},
        {ParseKeyAnswer, "3#", {}},           {ParseKeyAnswer, "3#5;1", {}},
        {ParseKeyAnswer, "3#5#", {}},         {ParseKeyAnswer, "33#5", {}},
        {ParseVolumeAnswer, "9#0", 0},        {ParseVolumeAnswer, "9#100", 100},
        {ParseVolumeAnswer, "9#101", {}},     {ParseVolumeAnswer, "9#-1", {}},
        {ParseVolumeAnswer, "99#", {}},       {ParseVolumeAnswer, "9# 5", {}},
        {ParseMicAnswer, "10#35", 35},        {ParseMicAnswer, "10#-7", -7},
        {ParseMicAnswer, "10#", {}},          {ParseMicAnswer, "1#35", {}},
        {ParsePlayingAnswer, "4#9003", 9003}, {ParsePlayingAnswer, "4#0", 0},
        {ParsePlayingAnswer, "4#-1", {}},     {ParsePlayingAnswer, "4#x", {}},
        {ParsePlayingAnswer, "4#", {}},       {ParsePlayingAnswer, "44#1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parse(QString::fromUtf8(c.answer)), c.value) << c.answer;
}

TEST(RoomAnswersTest, AcknowledgementsAreExact)
{
    EXPECT_TRUE(IsPausedAnswer("0#"));
    EXPECT_TRUE(IsDoneAnswer("99#"));
    // The texts 0# and 99# are missing here because each is right for one of the two functions.
    for (const char* bad : {"", "0", "0#0", " 0#", "99", "99#1", "9#"}) {
        EXPECT_FALSE(IsPausedAnswer(bad)) << bad;
        EXPECT_FALSE(IsDoneAnswer(bad)) << bad;
    }
}

} // namespace
