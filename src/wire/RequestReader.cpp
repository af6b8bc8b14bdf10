/*
 * Reads one request from a socket in stream order: ID length, ID, data length, data block. Each
 * length is checked before its part is read, and one deadline covers all the parts. Decoding
 * starts only once the whole message is in, which decides whether a failure keeps the connection:
 * it can go on only when the stream stands at the start of the next message.
 */
#include "wire/RequestReader.h"

#include "shared/Failure.h"
#include "wire/MessageFrame.h"
#include "wire/ServerLimits.h"
#include "wire/SocketIo.h"

#include <cerrno>

namespace {

// A message whose rest did not arrive: the stream cannot be followed any more.
void Require(ReadEnd end, int messageTimeoutMs)
{
    switch (end) {
    case ReadEnd::Complete:
        return;
    case ReadEnd::Closed:
        throw RequestFailure{EBADMSG, QStringLiteral("The connection closed inside a message"),
                             false};
    case ReadEnd::TimedOut:
        throw RequestFailure{
            ETIMEDOUT,
            QStringLiteral("The message did not arrive whole within %1 ms").arg(messageTimeoutMs),
            false};
    case ReadEnd::Stopped:
        throw StopRequested{};
    }
}

} // namespace

std::optional<Message> RequestReader::Read(int fd, int stopFd) const
{
    using MessageFrame::kLengthBytes;
    using MessageFrame::kMaxFrameBytes;
    // Fixed once per message, so a peer that trickles bytes cannot extend it. It runs from this
    // call, not from the first byte, so the caller should wait until the socket is readable, as
    // MessageServer::Serve does.
    const Deadline deadline =
        messageTimeoutMs_ > 0
            ? std::chrono::steady_clock::now() + std::chrono::milliseconds(messageTimeoutMs_)
            : kNoDeadline;
    // Reads the next part of the message into `into`, or drops it when `into` is null.
    const auto readPart = [&](qint64 count, QByteArray* into) {
        Require(into ? ReadExactly(fd, stopFd, count, *into, deadline)
                     : SkipExactly(fd, stopFd, count, deadline),
                messageTimeoutMs_);
    };

    QByteArray head;
    const ReadEnd headEnd = ReadExactly(fd, stopFd, kLengthBytes, head, deadline);
    // Only an end before the first byte is a normal close; after, say, three bytes of the length,
    // Require raises EBADMSG.
    if (headEnd == ReadEnd::Closed && head.isEmpty())
        return std::nullopt;
    Require(headEnd, messageTimeoutMs_);
    const qint64 idLength = MessageFrame::DecodeLength(head);
    if (idLength < 0 || idLength > kMaxFrameBytes)
        throw RequestFailure{EMSGSIZE, QStringLiteral("ID length %1 out of range").arg(idLength),
                             false};
    MessageShare share(unfinished_);
    // Takes the size of the message as known so far, not an increment: first the ID alone, later
    // ID and data together.
    const auto cover = [&share](qint64 messageBytes) {
        if (!share.Cover(messageBytes))
            throw RequestFailure{ENOBUFS,
                                 QStringLiteral("Message of %1 bytes refused: unfinished messages "
                                                "hold too much already")
                                     .arg(messageBytes),
                                 false};
    };
    const bool idTooLong = idLength > maxIdBytes_;
    QByteArray id;
    if (!idTooLong)
        cover(idLength);
    readPart(idLength, idTooLong ? nullptr : &id);
    QByteArray dataHead;
    readPart(kLengthBytes, &dataHead);
    const qint64 dataLength = MessageFrame::DecodeLength(dataHead);
    // Subtracting cannot overflow, as idLength is already within 0 to kMaxFrameBytes. With an ID
    // of 100 bytes, the data may have at most 4194204.
    if (dataLength < 0 || dataLength > kMaxFrameBytes - idLength)
        throw RequestFailure{EMSGSIZE,
                             QStringLiteral("Data length %1 out of range").arg(dataLength), false};
    if (idTooLong) {
        // Dropped unread, so that the connection can go on with the next request.
        readPart(dataLength, nullptr);
        throw RequestFailure{EMSGSIZE,
                             QStringLiteral("Command of %1 characters refused (at most %2)")
                                 .arg(idLength / 2)
                                 .arg(maxIdBytes_ / 2),
                             true};
    }
    cover(idLength + dataLength);
    QByteArray block;
    readPart(dataLength, &block);

    Message request;
    const std::optional<QString> text = MessageFrame::DecodeId(id);
    // The whole message has been consumed by now, so this failure and the one below leave the
    // connection usable.
    if (!text)
        throw RequestFailure{EBADMSG, QStringLiteral("The message ID is not UTF-16LE text"), true};
    request.ID = *text;
    try {
        request.Data = MessageFrame::DecodeDataBlock(block, filters_);
    } catch (const Failure& failure) {
        throw RequestFailure{EBADMSG, FailureMessage(failure), true};
    }
    return request;
}
