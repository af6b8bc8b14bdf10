#include "roomweb/PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMinSaltBytes = 8;
// A hash from elsewhere may be slower or faster than ours, within bounds that keep one check
// from holding the program for more than a few seconds.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

struct StoredHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

std::optional<QByteArray> FromBase64(const QString& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return *decoded;
}

std::optional<StoredHash> ParseStoredHash(const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return std::nullopt;
    bool ok = false;
    StoredHash hash;
    // digits only: toInt would also take a sign or blanks
    const QString& iterations = parts[1];
    if (iterations.isEmpty() || iterations.size() > 8 ||
        !std::all_of(iterations.cbegin(), iterations.cend(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    hash.iterations = iterations.toInt(&ok);
    if (!ok || hash.iterations < kMinIterations || hash.iterations > kMaxIterations)
        return std::nullopt;
    const auto salt = FromBase64(parts[2]);
    const auto key = FromBase64(parts[3]);
    if (!salt || !key || salt->size() < kMinSaltBytes || key->size() != kKeyBytes)
        return std::nullopt;
    hash.salt = *salt;
    hash.key = *key;
    return hash;
}

QByteArray DeriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

} // namespace

QString HashPassword(const QString& password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // the system's source (getrandom), not a seeded generator
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kSaltBytes / sizeof(quint32));
    const QByteArray key = DeriveKey(password, salt, kPasswordHashIterations);
    return kScheme + QLatin1Char('$') + QString::number(kPasswordHashIterations) +
           QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(key.toBase64());
}

bool IsPasswordHash(const QString& stored)
{
    return ParseStoredHash(stored).has_value();
}

bool PasswordMatches(const QString& password, const QString& stored)
{
    const auto hash = ParseStoredHash(stored);
    if (!hash)
        return false;
    return EqualInConstantTime(DeriveKey(password, hash->salt, hash->iterations), hash->key);
}

bool EqualInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
