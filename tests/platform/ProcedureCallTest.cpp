// The call-text parser of the database layer: one call in, its name and argument values out,
// anything else refused.
#include "platform/ProcedureCall.h"

#include <gtest/gtest.h>

namespace {

// Checks that one call text is split into a name and typed arguments, and that text which is not
// exactly one call raises an exception. The helpers also check the kind of an argument, since
// std::get throws when the variant holds another one.
QString TextAt(const ProcedureCall& call, int index)
{
    return std::get<QString>(call.arguments.at(index));
}

// Integers are kept as text, sign included.
QString IntegerAt(const ProcedureCall& call, int index)
{
    return std::get<ProcedureCall::Integer>(call.arguments.at(index)).digits;
}

} // namespace

TEST(ProcedureCall, TakesTheCallTextApartIntoNameAndArgumentValues)
{
    // A doubled quote stands for one, and a backslash is an ordinary character: as an escape it
    // would swallow the closing quote.
    const ProcedureCall call =
        ParseProcedureCall(QStringLiteral("CariJudulArtis(0,-3,2,1,'A''B\\','%',0,20);"));
    EXPECT_EQ(call.name, QStringLiteral("CariJudulArtis"));
    // Fatal, because the indexes below need all eight arguments.
    ASSERT_EQ(call.arguments.size(), 8);
    EXPECT_EQ(IntegerAt(call, 0), QStringLiteral("0"));
    EXPECT_EQ(IntegerAt(call, 1), QStringLiteral("-3"));
    EXPECT_EQ(TextAt(call, 4), QStringLiteral("A'B\\"));
    EXPECT_EQ(TextAt(call, 5), QStringLiteral("%"));

    // The closing semicolon may be left out.
    EXPECT_EQ(ParseProcedureCall(QStringLiteral("CekRoom_id(7)")).arguments.size(), 1);
    EXPECT_TRUE(ParseProcedureCall(QStringLiteral("NoArgs()")).arguments.isEmpty());
    EXPECT_EQ(TextAt(ParseProcedureCall(QStringLiteral("R('')")), 0), QString());
    EXPECT_EQ(TextAt(ParseProcedureCall(QStringLiteral("R(';--)')")), 0), QStringLiteral(";--)"));
}

TEST(ProcedureCall, RefusesEverythingThatIsNotOneCall)
{
    const char* refused[] = {
        "",
        "CekRoom_id",
        "CekRoom_id(7",
        "CekRoom_id(7);DROP TABLE x",
        "CekRoom_id(7);;",
        "CekRoom_id (7)",
        "CekRoom_id( 7)",
        "Cek`Room(7)",
        "db.Proc(1)",
        "1Proc(1)",
        "P('unterminated)",
        "P('a'b')",
        "P(7 OR 1=1)",
        "P(0x1F)",
        "P(-)",
        "P(1,)",
        "P(\"text\")",
    };
    // Which exception is thrown does not matter here.
    for (const char* text : refused)
        EXPECT_THROW(ParseProcedureCall(QString::fromUtf8(text)), std::exception) << text;
}
