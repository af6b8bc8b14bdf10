/*
 * Covers the stored form of a password hash, four parts joined by dollar signs: scheme, iteration
 * count, base64 salt and base64 key. HashPassword writes it, IsPasswordHash judges its form, and
 * PasswordMatches derives the key again from the salt and count it reads there.
 */
#include "roomweb/PasswordHash.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(PasswordHash, AHashMatchesItsPasswordOnlyAndEachHasItsOwnSalt)
{
    const QString first = HashPassword(QStringLiteral("kasir-rahasia é"));
    const QString second = HashPassword(QStringLiteral("kasir-rahasia é"));
    // In base64, 22 characters and two pads are 16 bytes of salt, and 43 characters and one pad
    // are a 32-byte key.
    const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$%1\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$")
            .arg(kPasswordHashIterations));
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsPasswordHash(first));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("kasir-rahasia é"), first));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("kasir-rahasia é"), second));
    // Passwords are compared exactly: a lost accent, a trailing blank or another case is a
    // different password.
    for (const char* wrong : {"kasir-rahasia e", "kasir-rahasia é ", "", "KASIR-RAHASIA É"})
        EXPECT_FALSE(PasswordMatches(QString::fromUtf8(wrong), first)) << wrong;
}

TEST(PasswordHash, ReadsAHashOfAnotherCountAsPbkdf2HmacSha256)
{
    // PBKDF2-HMAC-SHA256 of a published test vector (4096 iterations, the first 32 bytes).
    const QString stored =
        QStringLiteral("pbkdf2-sha256$4096$") +
        QString::fromLatin1(QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt").toBase64()) +
        QLatin1Char('$') +
        QString::fromLatin1(
            QByteArray::fromHex("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1")
                .toBase64());
    // The count 4096 and the 36-byte salt come from the stored text, so hashes made with other
    // settings than today's still match.
    EXPECT_TRUE(PasswordMatches(QStringLiteral("passwordPASSWORDpassword"), stored));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("passwordPASSWORDpassworD"), stored));
}

TEST(PasswordHash, AMalformedHashMatchesNothing)
{
    const QString good = HashPassword(QStringLiteral("pw"));
    const QStringList parts = good.split(QLatin1Char('$'));
    const QString salt = parts[2];
    const QString key = parts[3];
    // One byte less than the 32 of a SHA-256 key.
    const QString shortKey = QString::fromLatin1(QByteArray(31, 'k').toBase64());
    const QString shortSalt = QString::fromLatin1(QByteArray(7, 's').toBase64());
    // The counts 999 and 99999999 are well-formed numbers but out of range, while 4096 is accepted
    // in the test above. A sign or a blank before the count is refused too, as is a fifth part
    // after a good hash.
    const QStringList malformed = {
        QString(),
        QStringLiteral("pw"),
        QStringLiteral("pbkdf2-sha256$120000$") + salt,
        QStringLiteral("pbkdf2-sha1$120000$") + salt + QLatin1Char('$') + key,
        QStringLiteral("PBKDF2-SHA256$120000$") + salt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$abc$") + salt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$-120000$") + salt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$ 120000$") + salt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$999$") + salt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$99999999$") + salt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$120000$$") + key,
        QStringLiteral("pbkdf2-sha256$120000$") + salt + QStringLiteral("$"),
        QStringLiteral("pbkdf2-sha256$120000$not*base64$") + key,
        QStringLiteral("pbkdf2-sha256$120000$") + shortSalt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$120000$") + salt + QLatin1Char('$') + shortKey,
        good + QStringLiteral("$extra"),
    };
    for (const QString& stored : malformed) {
        EXPECT_FALSE(IsPasswordHash(stored)) << stored.toStdString();
        EXPECT_FALSE(PasswordMatches(QStringLiteral("pw"), stored)) << stored.toStdString();
    }
    // The counterpart to the loop: the same password matches the undamaged hash, so the refusals
    // above come from the damage.
    EXPECT_TRUE(PasswordMatches(QStringLiteral("pw"), good));
}
