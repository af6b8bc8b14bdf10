#pragma once

#include "wire/Xtea.h"

#include <QByteArray>
#include <QString>

// The two filters every non-empty data block passes, in this order when sending: zlib, then
// XTEA keyed by the key text shared by the room and its controllers. Receiving undoes them in
// the opposite order. The exact forms are in docs/protocol.md:
//   key     = the first 16 bytes of SHA-256 over the key text in UTF-8, as four big-endian words
//   zlib    = one zlib stream (RFC 1950) at the default level, its window fitted to the data
//   XTEA    = counter mode under a fresh random 8-byte nonce that is sent before the cipher text
// The XTEA key of a key text: the first 16 bytes of SHA-256 over its UTF-8, as four big-endian
// words.
XteaKey XteaKeyFromText(const QString& keyText);

class DataBlockFilters {
public:
    explicit DataBlockFilters(const QString& keyText);

    QByteArray Encode(const QByteArray& plain) const;
    QByteArray EncodeWithNonce(const QByteArray& plain, uint64_t nonce) const;
    // Raises a Failure when the block is not one that Encode can make with this key, or when it
    // would inflate to more than maxPlainBytes.
    QByteArray Decode(const QByteArray& block, qint64 maxPlainBytes) const;

private:
    XteaKey key_;
};
