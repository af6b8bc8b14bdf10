#include "platform/PingHost.h"

#include "shared/HostLookup.h"
#include "shared/SystemFailure.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPayloadSize = 17;

// An open ICMP socket, closed whatever happens. A datagram socket gets only the replies to its
// own identifier, without IP header; a raw socket gets every ICMP packet with its header.
class IcmpSocket {
public:
    IcmpSocket()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        datagram_ = fd_ >= 0;
        if (!datagram_)
            fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0)
            RaiseSystemFailure(errno);
    }
    ~IcmpSocket() { close(fd_); }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    int Fd() const { return fd_; }
    bool Datagram() const { return datagram_; }

private:
    int fd_ = -1;
    bool datagram_ = false;
};

std::uint16_t Checksum(const QByteArray& data)
{
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 2) {
        const auto high = static_cast<std::uint8_t>(data[i]);
        const auto low = i + 1 < data.size() ? static_cast<std::uint8_t>(data[i + 1]) : 0;
        sum += static_cast<std::uint32_t>(high << 8 | low);
    }
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

QByteArray EchoRequest(std::uint16_t identifier, std::uint16_t sequence, const QByteArray& payload)
{
    icmphdr header = {};
    header.type = ICMP_ECHO;
    header.un.echo.id = htons(identifier);
    header.un.echo.sequence = htons(sequence);
    QByteArray packet(reinterpret_cast<const char*>(&header), sizeof header);
    packet += payload;
    const std::uint16_t sum = Checksum(packet);
    packet[2] = static_cast<char>(sum >> 8);
    packet[3] = static_cast<char>(sum & 0xFF);
    return packet;
}

// Whether a received packet is the echo reply to our request. A raw socket also sees our own
// request on loopback and other programs' traffic; a datagram socket has already been given only
// our identifier, which the kernel chose.
bool IsOurReply(const IcmpSocket& socket, const char* data, ssize_t size, std::uint16_t identifier,
                std::uint16_t sequence)
{
    if (!socket.Datagram()) {
        if (size < static_cast<ssize_t>(sizeof(iphdr)))
            return false;
        const int headerSize = (static_cast<std::uint8_t>(data[0]) & 0x0F) * 4;
        data += headerSize;
        size -= headerSize;
    }
    if (size < static_cast<ssize_t>(sizeof(icmphdr)))
        return false;
    icmphdr reply;
    std::memcpy(&reply, data, sizeof reply);
    return reply.type == ICMP_ECHOREPLY && ntohs(reply.un.echo.sequence) == sequence &&
           (socket.Datagram() || ntohs(reply.un.echo.id) == identifier);
}

// Reads until our reply or the deadline. An error answer about our request (unreachable, time
// exceeded) arrives as a read error and ends the wait.
bool AwaitReply(const IcmpSocket& socket, in_addr target, std::uint16_t identifier,
                std::uint16_t sequence, std::chrono::steady_clock::time_point deadline)
{
    char buffer[1024];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting = {socket.Fd(), POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        sockaddr_in from = {};
        socklen_t fromSize = sizeof from;
        const ssize_t size = recvfrom(socket.Fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        if (from.sin_addr.s_addr == target.s_addr &&
            IsOurReply(socket, buffer, size, identifier, sequence))
            return true;
    }
}

} // namespace

QByteArray EchoPayload(const QDateTime& localTime)
{
    const QString text = localTime.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes.left(kPayloadSize);
}

bool PingHost(const QString& host, int timeoutMs)
{
    const sockaddr_in target = LookupIPv4(host);
    const QByteArray payload = EchoPayload(QDateTime::currentDateTime());
    const IcmpSocket socket;

    static std::atomic<std::uint16_t> nextSequence{1};
    const auto identifier = static_cast<std::uint16_t>(getpid());
    const std::uint16_t sequence = nextSequence++;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    const auto* to = reinterpret_cast<const sockaddr*>(&target);
    const QByteArray request = EchoRequest(identifier, sequence, payload);
    // Connected, the socket is told of error answers about the request; IP_RECVERR makes that
    // include the "soft" ones a router sends (net or host unreachable).
    // A host the routing cannot reach at all (no route, no network) did not answer either.
    const int on = 1;
    if (setsockopt(socket.Fd(), IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ||
        connect(socket.Fd(), to, sizeof target) != 0 ||
        send(socket.Fd(), request.constData(), request.size(), 0) != request.size())
        return false;
    return AwaitReply(socket, target.sin_addr, identifier, sequence, deadline);
}
