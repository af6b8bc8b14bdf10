/*
 * Opens several listening sockets on one port, after a first socket without port sharing has shown
 * that the port can be had. That first socket also settles the number when port 0 was asked for.
 * Either all sockets are returned, or those already open are closed and a Failure is thrown.
 */
#include "roomweb/ListeningSockets.h"

#include "shared/Failure.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 128;

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// Any address that is not IPv6 is written as IPv4. Port and IPv4 address are put into network byte
// order; the IPv6 bytes are in that order already and are copied as they are.
SocketAddress AddressOf(const QHostAddress& address, quint16 port)
{
    SocketAddress made;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&made.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof in6->sin6_addr);
        made.length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&made.storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        made.length = sizeof *in4;
    }
    return made;
}

QString LastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A socket bound to the address; -1 with errno set when it cannot be.
int BoundSocket(const SocketAddress& at, bool sharedPort)
{
    const int fd = socket(at.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    // as every server does: a port whose last connections linger in TIME_WAIT is taken again
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (sharedPort)
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // an IPv6 address serves IPv6 alone, as Qt's own servers do
    if (at.storage.ss_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at.storage), at.length) != 0) {
        // close() may change errno, and the caller reports the error of bind().
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Asks the kernel for the port really bound, which differs from the one asked for when that was 0.
// Gives 0 if the kernel does not tell.
quint16 PortOf(int fd)
{
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 0;
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

} // namespace

ListeningSockets ListenOnSharedPort(const QHostAddress& address, quint16 port, int count)
{
    // Reads errno when called, so it must be called before another system call can change it.
    const auto refused = [&](quint16 shown) {
        return Failure(QStringLiteral("Cannot listen on %1 port %2: %3")
                           .arg(address.toString())
                           .arg(shown)
                           .arg(LastError()));
    };
    const int probe = BoundSocket(AddressOf(address, port), false);
    if (probe < 0)
        throw refused(port);
    ListeningSockets sockets;
    sockets.port = PortOf(probe);
    close(probe);
    // Uses the port found, not the one asked for: with 0, each socket would otherwise get a port
    // of its own.
    const SocketAddress at = AddressOf(address, sockets.port);
    for (int i = 0; i < count; ++i) {
        const int fd = BoundSocket(at, true);
        if (fd < 0 || listen(fd, kBacklog) != 0) {
            // The message is made first, since the close() calls below could overwrite errno. `fd`
            // is not in the list yet and is closed separately.
            const Failure failure = refused(sockets.port);
            if (fd >= 0)
                close(fd);
            for (const int open : sockets.descriptors)
                close(open);
            throw failure;
        }
        sockets.descriptors.push_back(fd);
    }
    return sockets;
}
