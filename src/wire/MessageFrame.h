#pragma once

#include "wire/DataBlockFilters.h"
#include "wire/Message.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The framing of a message on the TCP stream:
//   ID length    64-bit signed, big-endian: bytes of the ID
//   ID           the ID text in UTF-16LE, no terminator
//   data length  64-bit signed, big-endian: bytes of the data block
//   data block   the named values through the filters; absent (length 0) when there are none
// A request that the server cannot handle is answered by the single 64-bit value -1 instead.
namespace MessageFrame {

// No length read from a peer may exceed this, and neither may the ID and the data block
// together nor the inflated values: a peer can never make us hold more.
constexpr qint64 kMaxFrameBytes = 4 * 1024 * 1024;
constexpr qint64 kLengthBytes = 8;
constexpr qint64 kErrorAnswer = -1;

QByteArray EncodeLength(qint64 length);
qint64 DecodeLength(const QByteArray& eightBytes);

QByteArray EncodeId(const QString& id);
// The text of a UTF-16LE ID, or nothing when the bytes are not valid UTF-16LE (an odd count, or
// a surrogate without its partner).
std::optional<QString> DecodeId(const QByteArray& bytes);

QByteArray EncodeDataBlock(const MessageData& data, const DataBlockFilters& filters);
// Raises a Failure when the block does not decode to values.
MessageData DecodeDataBlock(const QByteArray& block, const DataBlockFilters& filters);

// A whole frame, ready to send in one write.
QByteArray Encode(const Message& message, const DataBlockFilters& filters);
QByteArray ErrorAnswer();

} // namespace MessageFrame
