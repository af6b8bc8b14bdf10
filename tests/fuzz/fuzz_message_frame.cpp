// The command server's reader of requests, fed the input as a peer's stream over a socket pair,
// with the room's key and ID bound and a bound of unfinished bytes small enough to be named. Each
// outcome is compared with a model of the framing written from the protocol's description: the
// refusal each fault gets, whether the stream can be followed after it, where the next message
// begins, and what a served request carries.
#include "FuzzSupport.h"

#include "shared/Failure.h"
#include "wire/MessageFrame.h"
#include "wire/RequestReader.h"
#include "wire/ServerLimits.h"
#include "wire/SocketIo.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 kMaxIdBytes = 8192;          // 4096 UTF-16 characters, as the room has it
constexpr qint64 kPoolBytes = 1024 * 1024;    // unfinished messages across all connections
constexpr qint64 kFrameBytes = 4096 * 1024;   // ID and data block together
constexpr qint64 kAlwaysAdmitted = 64 * 1024; // a message this small is never refused for room

const DataBlockFilters& RoomFilters()
{
    static const DataBlockFilters filters(QStringLiteral("ZvRoomCtl2026"));
    return filters;
}

// What the next message of the stream must give.
struct Expected {
    enum Kind { End, Request, Refused } kind = End;
    int code = 0;
    bool followed = false; // the next message can be read after this one
    qsizetype next = 0;    // where it begins
    QByteArray id;
    QByteArray block;
};

Expected Refusal(int code, bool followed = false, qsizetype next = 0)
{
    return {Expected::Refused, code, followed, next, {}, {}};
}

// A length on the wire: eight bytes, the most significant first, two's complement.
qint64 LengthAt(const QByteArray& stream, qsizetype at)
{
    quint64 value = 0;
    for (qsizetype i = at; i < at + 8; ++i)
        value = value << 8 | quint8(stream[i]);
    return qint64(value);
}

// UTF-16LE: an even count, each unit from D800 to DBFF followed by one from DC00 to DFFF, and
// none from DC00 to DFFF otherwise.
bool IsUtf16Le(const QByteArray& bytes)
{
    if (bytes.size() % 2 != 0)
        return false;
    const auto unit = [&](qsizetype i) {
        return quint8(bytes[2 * i]) | quint8(bytes[2 * i + 1]) << 8;
    };
    const qsizetype units = bytes.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const int u = unit(i);
        if (u >= 0xDC00 && u <= 0xDFFF)
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == units || unit(i + 1) < 0xDC00 || unit(i + 1) > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

Expected Model(const QByteArray& stream, qsizetype at)
{
    const qint64 left = stream.size() - at;
    if (left == 0)
        return {};
    if (left < 8)
        return Refusal(EBADMSG);
    const qint64 idLength = LengthAt(stream, at);
    if (idLength < 0 || idLength > kFrameBytes)
        return Refusal(EMSGSIZE);
    if (left < 16 + idLength)
        return Refusal(EBADMSG);
    const qint64 dataLength = LengthAt(stream, at + 8 + qsizetype(idLength));
    if (dataLength < 0 || idLength + dataLength > kFrameBytes)
        return Refusal(EMSGSIZE);
    const qint64 whole = 16 + idLength + dataLength;
    if (idLength > kMaxIdBytes)
        return left < whole ? Refusal(EBADMSG) : Refusal(EMSGSIZE, true, at + qsizetype(whole));
    if (idLength + dataLength > kAlwaysAdmitted && idLength + dataLength > kPoolBytes)
        return Refusal(ENOBUFS);
    if (left < whole)
        return Refusal(EBADMSG);
    const QByteArray id = stream.mid(at + 8, qsizetype(idLength));
    if (!IsUtf16Le(id))
        return Refusal(EBADMSG, true, at + qsizetype(whole));
    return {Expected::Request,
            0,
            true,
            at + qsizetype(whole),
            id,
            stream.mid(at + 16 + qsizetype(idLength), qsizetype(dataLength))};
}

// The peer's side: the whole stream, then its end. What the socket does not take at once is
// sent by a thread of its own while the reader reads.
class Peer {
public:
    explicit Peer(const QByteArray& stream)
        : stream_(stream)
    {
        FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) == 0);
        const ssize_t sent =
            send(fds_[1], stream.constData(), size_t(stream.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        FUZZ_CHECK(sent >= 0 || stream.isEmpty() || errno == EAGAIN);
        const qsizetype at = std::max<qsizetype>(sent, 0);
        if (at == stream.size()) {
            shutdown(fds_[1], SHUT_WR);
            whole_ = true;
            return;
        }
        sender_ = std::thread([this, at] {
            [[maybe_unused]] const bool all = TrySend(at);
            shutdown(fds_[1], SHUT_WR);
        });
    }
    ~Peer()
    {
        // Also ends a send that waits for a reader that gave up.
        shutdown(fds_[0], SHUT_RDWR);
        if (sender_.joinable())
            sender_.join();
        close(fds_[0]);
        close(fds_[1]);
    }
    int ReaderFd() const { return fds_[0]; }
    // Bytes the reader has taken, once the whole stream went into the socket at the start.
    std::optional<qsizetype> Taken() const
    {
        int unread = 0;
        if (!whole_ || ioctl(fds_[0], FIONREAD, &unread) != 0)
            return std::nullopt;
        return stream_.size() - unread;
    }

private:
    bool TrySend(qsizetype at)
    {
        while (at < stream_.size()) {
            const ssize_t sent =
                send(fds_[1], stream_.constData() + at, size_t(stream_.size() - at), MSG_NOSIGNAL);
            if (sent < 0 && errno != EINTR)
                return false;
            at += std::max<ssize_t>(sent, 0);
        }
        return true;
    }

    const QByteArray& stream_;
    int fds_[2] = {-1, -1};
    bool whole_ = false;
    std::thread sender_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stream = InputBytes(data, size);
    UnfinishedBytes pool(kPoolBytes);
    const RequestReader reader(RoomFilters(), pool, kMaxIdBytes, 0);
    Peer peer(stream);
    // A connection may carry several messages one after the other.
    for (qsizetype at = 0;;) {
        const Expected expected = Model(stream, at);
        std::optional<Message> request;
        try {
            request = reader.Read(peer.ReaderFd(), -1);
        } catch (const RequestFailure& failure) {
            FUZZ_CHECK(pool.Held() == 0);
            if (expected.kind == Expected::Request) {
                // Only the data block's own decoding may refuse what the framing allows.
                FUZZ_CHECK(failure.code == EBADMSG && failure.keepConnection);
                bool decodes = true;
                try {
                    MessageFrame::DecodeDataBlock(expected.block, RoomFilters());
                } catch (const Failure&) {
                    decodes = false;
                }
                FUZZ_CHECK(!decodes);
            } else {
                FUZZ_CHECK(expected.kind == Expected::Refused);
                FUZZ_CHECK(failure.code == expected.code);
                FUZZ_CHECK(failure.keepConnection == expected.followed);
            }
            if (!failure.keepConnection)
                return 0;
            FUZZ_CHECK(!peer.Taken() || *peer.Taken() == expected.next);
            at = expected.next;
            continue;
        }
        FUZZ_CHECK(pool.Held() == 0);
        if (!request) {
            FUZZ_CHECK(expected.kind == Expected::End);
            return 0;
        }
        FUZZ_CHECK(expected.kind == Expected::Request);
        FUZZ_CHECK(!peer.Taken() || *peer.Taken() == expected.next);
        FUZZ_CHECK(MessageFrame::EncodeId(request->ID) == expected.id);
        FUZZ_CHECK(request->Data.Serialize() ==
                   MessageFrame::DecodeDataBlock(expected.block, RoomFilters()).Serialize());
        // What the room answers with these values must read back as the same values.
        const QByteArray answer = MessageFrame::EncodeDataBlock(request->Data, RoomFilters());
        FUZZ_CHECK(MessageFrame::DecodeDataBlock(answer, RoomFilters()).Serialize() ==
                   request->Data.Serialize());
        at = expected.next;
    }
}
