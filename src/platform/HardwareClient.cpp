/*
 * Holds one TCP connection in fd_, -1 when there is none: connecting drops the old socket first,
 * and writing needs an open one.
 */
#include "platform/HardwareClient.h"

#include "shared/Failure.h"
#include "shared/HostLookup.h"
#include "shared/SystemFailure.h"
#include "shared/TimedConnect.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

void HardwareClient::Connect()
{
    Disconnect();
    const sockaddr_in address = LookupIPv4(Host, Port);
    const int fd =
        ConnectWithin(reinterpret_cast<const sockaddr*>(&address), sizeof address, TimeoutMs);
    if (fd < 0)
        RaiseSystemFailure(errno);
    // Each send is bounded by the time-out too.
    const timeval timeout = {TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    fd_ = fd;
}

void HardwareClient::Write(const QByteArray& bytes)
{
    if (fd_ < 0)
        throw Failure(QStringLiteral("Not connected"));
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a connection closed by the peer an error here instead of a SIGPIPE,
        // which would end the program.
        const ssize_t n =
            ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // An expired SO_SNDTIMEO shows as EAGAIN; ETIMEDOUT gives the message that fits.
        if (n < 0)
            RaiseSystemFailure(errno == EAGAIN ? ETIMEDOUT : errno);
        // The socket may take only part of the rest.
        sent += n;
    }
}

void HardwareClient::Disconnect()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}
