// The message frame as the command server reads it from a peer: an ID length, the ID, a data
// length and the data block, each length as the peer wrote it. The reader takes only lengths
// within the frame's bound and only bytes that are there; everything it takes is decoded here
// with the room's real key, and what decodes must encode back to the same bytes and values.
#include "FuzzSupport.h"

#include "shared/Failure.h"
#include "wire/MessageFrame.h"

namespace {

const DataBlockFilters& RoomFilters()
{
    static const DataBlockFilters filters(QStringLiteral("ZvRoomCtl2026"));
    return filters;
}

// The next part of the stream: its 8-byte length, then that many bytes when the length is within
// the bound and the bytes are there. False where the reader would refuse or wait.
bool TakePart(const QByteArray& stream, qsizetype& at, QByteArray& part)
{
    if (stream.size() - at < MessageFrame::kLengthBytes)
        return false;
    const qint64 length = MessageFrame::DecodeLength(stream.mid(at, MessageFrame::kLengthBytes));
    FUZZ_CHECK(MessageFrame::EncodeLength(length) == stream.mid(at, MessageFrame::kLengthBytes));
    at += MessageFrame::kLengthBytes;
    if (length < 0 || length > MessageFrame::kMaxFrameBytes || length > stream.size() - at)
        return false;
    part = stream.mid(at, qsizetype(length));
    at += qsizetype(length);
    return true;
}

bool SameValues(const MessageData& a, const MessageData& b)
{
    return a.Serialize() == b.Serialize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stream = InputBytes(data, size);
    qsizetype at = 0;
    // A connection may carry several messages one after the other.
    for (;;) {
        QByteArray idBytes;
        QByteArray block;
        if (!TakePart(stream, at, idBytes))
            return 0;
        const std::optional<QString> id = MessageFrame::DecodeId(idBytes);
        if (id)
            FUZZ_CHECK(MessageFrame::EncodeId(*id) == idBytes);
        if (!TakePart(stream, at, block))
            return 0;
        try {
            const MessageData values = MessageFrame::DecodeDataBlock(block, RoomFilters());
            // What the room answers with these values must read back as the same values.
            const QByteArray answer = MessageFrame::EncodeDataBlock(values, RoomFilters());
            FUZZ_CHECK(SameValues(MessageFrame::DecodeDataBlock(answer, RoomFilters()), values));
        } catch (const Failure&) {
            // Refused with the -1 answer; the connection goes on.
        }
    }
}
