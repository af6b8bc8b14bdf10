#include "roomweb/TryLimiter.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMinute = 60 * 1000;

} // namespace

TEST(TryLimiter, FiveWrongInAMinuteLockTheKeyUntilTheMinuteEnds)
{
    TryLimiter limiter(5, kMinute);
    const QString key = QStringLiteral("192.0.2.7");
    qint64 retryAfter = -1;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(limiter.Locked(key, 10000 + i * 1000, &retryAfter)) << i;
        limiter.Failed(key, 10000 + i * 1000);
    }
    // the sixth try, refused; the lock runs to the end of the window the first wrong try opened
    EXPECT_TRUE(limiter.Locked(key, 15000, &retryAfter));
    EXPECT_EQ(retryAfter, 10000 + kMinute - 15000);
    EXPECT_FALSE(limiter.Locked(QStringLiteral("192.0.2.8"), 15000)); // other keys are free
    EXPECT_TRUE(limiter.Locked(key, 10000 + kMinute - 1, &retryAfter));
    EXPECT_EQ(retryAfter, 1);
    EXPECT_FALSE(limiter.Locked(key, 10000 + kMinute));
    // a new window: one wrong try locks nothing
    limiter.Failed(key, 10000 + kMinute);
    EXPECT_FALSE(limiter.Locked(key, 10000 + kMinute));
}

TEST(TryLimiter, WrongTriesCountWithinTheirWindowAndASuccessForgetsThem)
{
    TryLimiter limiter(5, kMinute);
    const QString key = QStringLiteral("0101");
    for (int i = 0; i < 4; ++i)
        limiter.Failed(key, i);
    limiter.Failed(key, kMinute + 1); // after the window: starts a new one
    EXPECT_FALSE(limiter.Locked(key, kMinute + 2));
    for (int i = 0; i < 3; ++i)
        limiter.Failed(key, kMinute + 2);
    limiter.Succeeded(key);
    limiter.Failed(key, kMinute + 3);
    EXPECT_FALSE(limiter.Locked(key, kMinute + 3));
    EXPECT_EQ(limiter.KeysKept(), 1);
}

TEST(TryLimiter, AFloodOfDistinctKeysStaysBoundedAndFreesNoLockedKey)
{
    TryLimiter limiter(5, kMinute, 100);
    const QString target = QStringLiteral("kasir1");
    for (int i = 0; i < 5; ++i)
        limiter.Failed(target, 0);
    for (int i = 0; i < 10000; ++i) {
        limiter.Failed(QStringLiteral("flood-%1").arg(i), 1 + i);
        ASSERT_LE(limiter.KeysKept(), 100);
    }
    EXPECT_TRUE(limiter.Locked(target, 10001));
    EXPECT_TRUE(limiter.Locked(target, kMinute - 1));
    // keys whose window has ended make room first
    limiter.Failed(QStringLiteral("late"), 20 * kMinute);
    EXPECT_EQ(limiter.KeysKept(), 1);
}
