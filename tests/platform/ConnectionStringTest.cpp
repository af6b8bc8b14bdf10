// The connection string read as a MySQL ODBC driver reads it.
#include "platform/DbConnectionString.h"

#include <gtest/gtest.h>

// Each test passes one literal string to ParseConnectionString and compares fields of the
// DbConnectionParameters it returns, so no server is contacted. The strings cover a plain list of
// pairs, a Port that arrives inside the host value, and irregular spelling and malformed pairs.
TEST(ConnectionString, ReadsTheKeysAMySqlOdbcDriverReads)
{
    const DbConnectionParameters p = ParseConnectionString(
        QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=db.venue;Database=karaoke;"
                       "User=u;Password=p;Option=3;"));
    EXPECT_EQ(p.driver, QStringLiteral("MySQL ODBC 5.1 Driver"));
    EXPECT_EQ(p.server, QStringLiteral("db.venue"));
    // The string has no Port, so this is the parser's default.
    EXPECT_EQ(p.port, 3306u);
    EXPECT_EQ(p.database, QStringLiteral("karaoke"));
    EXPECT_EQ(p.user, QStringLiteral("u"));
    EXPECT_EQ(p.password, QStringLiteral("p"));
    EXPECT_EQ(p.option, QStringLiteral("3"));
}

TEST(ConnectionString, AHostValueWithPortReachesAnotherPort)
{
    // The host setting is placed into the string unchanged, so it can carry a Port.
    const DbConnectionParameters p = ParseConnectionString(
        QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=127.0.0.1;Port=41234;Database=;"
                       "User=u;Password=p;Option=3;"));
    EXPECT_EQ(p.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.port, 41234u);
    // "Database=;" is a pair with nothing after the equals sign and reads as an empty string.
    EXPECT_EQ(p.database, QString());
}

TEST(ConnectionString, FirstOccurrenceWinsAndOddPairsAreHarmless)
{
    // Key case and outer blanks don't count, so " server = a " supplies the server and the later
    // SERVER=b loses. The braces keep the semicolon inside the password, a port that is no number
    // falls back to 3306, and "junk", having no equals sign, is passed over.
    const DbConnectionParameters p = ParseConnectionString(
        QStringLiteral(" server = a ;SERVER=b;uid=x;pwd={se;cret};port=notanumber;junk;Database=d;"
                       "Socket=/run/x.sock"));
    EXPECT_EQ(p.server, QStringLiteral("a"));
    EXPECT_EQ(p.user, QStringLiteral("x"));
    EXPECT_EQ(p.password, QStringLiteral("se;cret"));
    EXPECT_EQ(p.port, 3306u);
    EXPECT_EQ(p.database, QStringLiteral("d"));
    EXPECT_EQ(p.socket, QStringLiteral("/run/x.sock"));
}
