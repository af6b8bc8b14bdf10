/*
 * Exercises CashierLogins: a login with the right password yields a session, which Find looks up
 * by its id and TokenMatches checks by its token. Wrong passwords count towards a lock, and a
 * session ends by idling, by Logout or when its account opens too many. Login and Find are handed
 * the time in milliseconds, so the tests step through minutes and hours without waiting.
 */
#include "roomweb/CashierLogins.h"
#include "roomweb/PasswordHash.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Kind = CashierLoginOutcome::Kind;

constexpr qint64 kStart = 1000000;

// One account's hash, made once for the whole suite (each costs some 50 ms).
const QString& Kasir1Hash()
{
    static const QString hash = HashPassword(QStringLiteral("benar"));
    return hash;
}

// A fresh object for each test, so that failed tries and sessions never carry over; only the
// costly hash is shared.
CashierLogins Logins()
{
    return CashierLogins({{QStringLiteral("kasir1"), Kasir1Hash()}});
}

} // namespace

TEST(CashierLogins, TheRightPasswordGivesASessionWithIdAndTokenOfItsOwn)
{
    CashierLogins logins = Logins();
    // The capital K is deliberate: the name matches whatever its case, and the session carries the
    // configured spelling, kasir1.
    const CashierLoginOutcome outcome =
        logins.Login(QStringLiteral("Kasir1"), QStringLiteral("benar"), kStart);
    ASSERT_EQ(outcome.kind, Kind::Ok);
    const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    EXPECT_TRUE(hex64.match(outcome.session.id).hasMatch());
    EXPECT_TRUE(hex64.match(outcome.session.token).hasMatch());
    EXPECT_NE(outcome.session.id, outcome.session.token);
    EXPECT_EQ(outcome.session.account, QStringLiteral("kasir1"));

    CashierSession* found = logins.Find(outcome.session.id, kStart + 1);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(CashierLogins::TokenMatches(*found, outcome.session.token));
    EXPECT_FALSE(CashierLogins::TokenMatches(*found, outcome.session.id));
    EXPECT_FALSE(CashierLogins::TokenMatches(*found, QString()));
    // 63 of the 64 characters: a mere prefix of the token must not pass.
    EXPECT_FALSE(CashierLogins::TokenMatches(*found, outcome.session.token.left(63)));
    // Id and token are not interchangeable: Find knows a session by its id alone.
    EXPECT_EQ(logins.Find(outcome.session.token, kStart + 1), nullptr);
    EXPECT_EQ(logins.Find(QString(), kStart + 1), nullptr);

    const CashierLoginOutcome second =
        logins.Login(QStringLiteral("kasir1"), QStringLiteral("benar"), kStart + 2);
    ASSERT_EQ(second.kind, Kind::Ok);
    EXPECT_NE(second.session.id, outcome.session.id);
    logins.Logout(outcome.session.id);
    EXPECT_EQ(logins.Find(outcome.session.id, kStart + 3), nullptr);
    EXPECT_NE(logins.Find(second.session.id, kStart + 3), nullptr); // the other session stays
}

TEST(CashierLogins, FiveWrongPasswordsLockTheAccountForTheRestOfTheMinute)
{
    CashierLogins logins = Logins();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(logins.Login(QStringLiteral("kasir1"), QStringLiteral("salah"), kStart + i).kind,
                  Kind::Wrong);
    // the sixth try is refused unchecked, the right password too
    const CashierLoginOutcome sixth =
        logins.Login(QStringLiteral("kasir1"), QStringLiteral("benar"), kStart + 10000);
    EXPECT_EQ(sixth.kind, Kind::Locked);
    // The lock runs from the first wrong try at kStart, so 10000 ms later the window less 10000 is
    // left.
    EXPECT_EQ(sixth.retryAfterMs, CashierLogins::kTryWindowMs - 10000);
    EXPECT_EQ(logins.Login(QStringLiteral("KASIR1"), QStringLiteral("benar"), kStart + 20000).kind,
              Kind::Locked);
    // Exactly one window after the first wrong try the account is open again, so the refused tries
    // at 10000 and 20000 ms did not prolong the lock.
    EXPECT_EQ(logins
                  .Login(QStringLiteral("kasir1"), QStringLiteral("benar"),
                         kStart + CashierLogins::kTryWindowMs)
                  .kind,
              Kind::Ok);
}

TEST(CashierLogins, AnUnknownAccountIsWrongAndLocksLikeAKnownOne)
{
    CashierLogins logins = Logins();
    for (const char* account : {"kasir2", "", "kasir1 "})
        EXPECT_EQ(logins.Login(QString::fromUtf8(account), QStringLiteral("benar"), kStart).kind,
                  Kind::Wrong)
            << account;
    // One wrong try for kasir2 was made in the loop above; these four bring it to five, and the
    // next is locked.
    for (int i = 0; i < 4; ++i)
        logins.Login(QStringLiteral("kasir2"), QStringLiteral("benar"), kStart);
    EXPECT_EQ(logins.Login(QStringLiteral("kasir2"), QStringLiteral("benar"), kStart).kind,
              Kind::Locked);
    // the dummy hash an unknown account is checked against is no way in
    CashierLogins none({});
    EXPECT_EQ(none.Login(QStringLiteral("kasir1"), QString(), kStart).kind, Kind::Wrong);
}

TEST(CashierLogins, ASessionEndsAfterTwelveHoursWithoutUse)
{
    CashierLogins logins = Logins();
    const QString id =
        logins.Login(QStringLiteral("kasir1"), QStringLiteral("benar"), kStart).session.id;
    const qint64 idle = CashierLogins::kIdleLimitMs;
    ASSERT_NE(logins.Find(id, kStart + idle - 1), nullptr); // used: the idle time starts again
    // This is idle - 1 after the last use, so it still succeeds and renews the session; the next
    // call comes exactly idle later, which is already too late.
    ASSERT_NE(logins.Find(id, kStart + 2 * idle - 2), nullptr);
    EXPECT_EQ(logins.Find(id, kStart + 3 * idle - 2), nullptr);
    // Asks with an earlier time, only idle - 1 after the last use: a session still stored would be
    // found here.
    EXPECT_EQ(logins.Find(id, kStart + 3 * idle - 3), nullptr); // forgotten, not only hidden
}

TEST(CashierLogins, AnAccountKeepsABoundedNumberOfSessions)
{
    CashierLogins logins = Logins();
    QStringList ids;
    // The bound is inclusive, which makes one login more than an account may keep.
    for (int i = 0; i <= CashierLogins::kSessionsPerAccount; ++i)
        ids.append(
            logins.Login(QStringLiteral("kasir1"), QStringLiteral("benar"), kStart + i).session.id);
    EXPECT_EQ(logins.Find(ids.front(), kStart + 100), nullptr); // the least recently used ended
    for (qsizetype i = 1; i < ids.size(); ++i)
        EXPECT_NE(logins.Find(ids[i], kStart + 100), nullptr) << i;
}
