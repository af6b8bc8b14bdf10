#pragma once

#include <QString>

// Cashiers' passwords as roomweb.ini stores them:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
// PBKDF2 with HMAC-SHA256, a salt of 16 random bytes from the system's source and a key of 32
// bytes. Checking one costs about as long as making it, which is what makes a stolen settings
// file slow to guess from; it runs on the thread that serves the pages, so the count is what
// Qt's PBKDF2 does in some 50 ms on a venue's server (about 1 us an iteration). A hash keeps
// its own count, so hashes of another count are still read.

constexpr int kPasswordHashIterations = 50000;

// A new hash of `password` with a fresh salt.
QString HashPassword(const QString& password);

// Whether `stored` is a hash in the form above (iterations within 1000 to 10000000, a salt of
// at least 8 bytes, a key of 32 bytes).
bool IsPasswordHash(const QString& stored);

// Whether `password` gives `stored`; the keys are compared in constant time. False for a hash
// that is not in the form above.
bool PasswordMatches(const QString& password, const QString& stored);

// Whether two texts are equal, in a time that depends on their lengths only.
bool EqualInConstantTime(const QByteArray& a, const QByteArray& b);
