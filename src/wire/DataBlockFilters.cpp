/*
 * Compresses and enciphers data blocks, and undoes both. Encoding deflates first, because cipher
 * text hardly compresses, then applies the key stream and puts the nonce in front. Decoding reads
 * that nonce, applies the same XteaCtrApply again to get the zlib stream back, and inflates it
 * under the caller's limit. The key is derived once in the constructor and the const methods only
 * read it.
 */
#include "wire/DataBlockFilters.h"

#include "shared/Failure.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <zlib.h>

namespace {

// Has to stay the size of the quint64 that carries the nonce, which is copied and read whole.
constexpr qsizetype kNonceBytes = 8;
constexpr qsizetype kFirstInflateStep = 4 * 1024;
constexpr qsizetype kInflateStep = 64 * 1024;

// The window (2^9 to 2^15 bytes) and the memory level (2 to 8) grow with the data: the stream
// is the same standard zlib format, and a short answer does not pay for setting up a 32 KiB
// window and its tables (ten times the cost of the rest of a request).
int WindowBitsFor(qsizetype size)
{
    // 300 bytes fit the 512 of 9 bits, 3000 bytes need 12 bits (4096), and anything above 16384
    // gets 15.
    int bits = 9;
    while (bits < 15 && (qsizetype(1) << bits) < size)
        ++bits;
    return bits;
}

QByteArray Deflate(const QByteArray& plain)
{
    z_stream stream = {};
    const int bits = WindowBitsFor(plain.size());
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, bits, std::max(1, bits - 7),
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw Failure(QStringLiteral("zlib could not start compressing"));
    // deflateBound gives the largest size the result can have, so a single deflate call with
    // Z_FINISH is enough and Z_STREAM_END is its only good outcome.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    // Released before the result is checked, so that the throw does not leak zlib's memory.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw Failure(QStringLiteral("zlib could not compress the data block (%1)").arg(rc));
    return out;
}

// Inflates one whole zlib stream, never holding more than limit + one step of output.
QByteArray Inflate(const QByteArray& packed, qint64 limit)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        throw Failure(QStringLiteral("zlib could not start inflating"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray out;
    int rc = Z_OK;
    // Z_OK means there may be more to come. When the input is cut short, a call that can make no
    // progress gives Z_BUF_ERROR, which ends the loop.
    while (rc == Z_OK) {
        if (out.size() > limit) {
            inflateEnd(&stream);
            throw Failure(
                QStringLiteral("The data block inflates to more than %1 bytes").arg(limit));
        }
        // Small first: most blocks are a few dozen bytes.
        const qsizetype used = out.size();
        const qsizetype step = used == 0 ? kFirstInflateStep : kInflateStep;
        out.resize(used + step);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(step);
        rc = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the part of the step left unused; cutting it off keeps out.size() equal to
        // the bytes really inflated.
        out.resize(used + step - qsizetype(stream.avail_out));
        if (rc == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the input ended before the stream did
    }
    // Input left over after the end of the stream also counts as a failure, so a block cannot
    // carry extra bytes.
    const bool whole = rc == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        throw Failure(QStringLiteral("The data block does not decode"));
    // The check in the loop does not see the last step. With a limit of 5000, 4096 bytes pass it,
    // and the next step may end the stream with up to 69632.
    if (out.size() > limit)
        throw Failure(QStringLiteral("The data block inflates to more than %1 bytes").arg(limit));
    return out;
}

} // namespace

XteaKey XteaKeyFromText(const QString& keyText)
{
    const QByteArray digest =
        QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256);
    XteaKey key;
    for (int word = 0; word < 4; ++word)
        key[word] = qFromBigEndian<quint32>(digest.constData() + 4 * word);
    return key;
}

DataBlockFilters::DataBlockFilters(const QString& keyText)
    : key_(XteaKeyFromText(keyText))
{
}

QByteArray DataBlockFilters::Encode(const QByteArray& plain) const
{
    // Counter mode repeats its key stream when key and nonce repeat, so each block gets a new
    // nonce from the system's generator.
    return EncodeWithNonce(plain, QRandomGenerator::system()->generate64());
}

QByteArray DataBlockFilters::EncodeWithNonce(const QByteArray& plain, uint64_t nonce) const
{
    QByteArray cipher = Deflate(plain);
    XteaCtrApply(key_, nonce, cipher);
    // The cipher takes the number itself, the block its big-endian bytes: nonce 1 travels as seven
    // zero bytes and a 1.
    const quint64 wireNonce = qToBigEndian(quint64(nonce));
    return QByteArray(reinterpret_cast<const char*>(&wireNonce), kNonceBytes) + cipher;
}

QByteArray DataBlockFilters::Decode(const QByteArray& block, qint64 maxPlainBytes) const
{
    // Even empty data deflates to some bytes, so a block of just a nonce cannot come from Encode.
    if (block.size() <= kNonceBytes)
        throw Failure(QStringLiteral("The data block is too short to decode"));
    const quint64 nonce = qFromBigEndian<quint64>(block.constData());
    // A copy, because the cipher is undone in place and the caller's block must stay as it is.
    QByteArray packed = block.mid(kNonceBytes);
    XteaCtrApply(key_, nonce, packed);
    return Inflate(packed, maxPlainBytes);
}
