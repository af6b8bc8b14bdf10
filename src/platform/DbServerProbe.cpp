/*
 * Opens a plain socket connection to the server's address and closes it again, without exchanging
 * any data. ProbeDbServer tries the address as a socket file, then as numeric IPv4, then as
 * numeric IPv6, and passes the first form that fits to Connects.
 */
#include "platform/DbServerProbe.h"

#include "shared/TimedConnect.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A negative descriptor counts as Refuses whatever the cause; an open one is closed here, so the
// caller owns nothing.
DbServerReach Connects(const sockaddr* address, socklen_t size, int timeoutMs)
{
    const int fd = ConnectWithin(address, size, timeoutMs);
    if (fd < 0)
        return DbServerReach::Refuses;
    close(fd);
    return DbServerReach::Accepts;
}

} // namespace

DbServerReach ProbeDbServer(const DbConnectionParameters& server, int timeoutMs)
{
    // The client library reaches "localhost" through the local socket file when one is named.
    if (server.server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 &&
        !server.socket.isEmpty()) {
        sockaddr_un local{};
        local.sun_family = AF_UNIX;
        const QByteArray path = server.socket.toLocal8Bit();
        // The path must leave one byte of the zeroed array free as its terminator; a longer one is
        // not tried.
        if (path.size() >= qsizetype(sizeof local.sun_path))
            return DbServerReach::Unknown;
        std::memcpy(local.sun_path, path.constData(), size_t(path.size()));
        return Connects(reinterpret_cast<const sockaddr*>(&local), sizeof local, timeoutMs);
    }
    // inet_pton reads numeric addresses only, so "localhost" is replaced by its loopback address.
    const QByteArray host =
        server.server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            ? QByteArray("127.0.0.1")
            : server.server.toLatin1();
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(quint16(server.port));
    if (inet_pton(AF_INET, host.constData(), &v4.sin_addr) == 1)
        return Connects(reinterpret_cast<const sockaddr*>(&v4), sizeof v4, timeoutMs);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(quint16(server.port));
    if (inet_pton(AF_INET6, host.constData(), &v6.sin6_addr) == 1)
        return Connects(reinterpret_cast<const sockaddr*>(&v6), sizeof v6, timeoutMs);
    // A host name fits neither numeric form and ends here without a lookup, whose wait timeoutMs
    // would not bound.
    return DbServerReach::Unknown;
}
