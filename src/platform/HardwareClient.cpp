#include "platform/HardwareClient.h"

#include "shared/Failure.h"
#include "shared/HostLookup.h"
#include "shared/SystemFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The outcome of a non-blocking connect that did not complete at once: 0 once connected, else
// the error, ETIMEDOUT when the peer did not accept within timeoutMs.
int AwaitConnection(int fd, int connectError, int timeoutMs)
{
    if (connectError != EINPROGRESS)
        return connectError;
    pollfd wait = {fd, POLLOUT, 0};
    int ready;
    do
        ready = poll(&wait, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return errno;
    if (ready == 0)
        return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

} // namespace

void HardwareClient::Connect()
{
    Disconnect();
    const sockaddr_in address = LookupIPv4(Host, Port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        RaiseSystemFailure(errno);
    const int connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = connected == 0 ? 0 : AwaitConnection(fd, errno, TimeoutMs);
    if (error != 0) {
        ::close(fd);
        RaiseSystemFailure(error);
    }
    // Sends block again, each bounded by the time-out.
    const timeval timeout = {TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
}

void HardwareClient::Write(const QByteArray& bytes)
{
    if (fd_ < 0)
        throw Failure(QStringLiteral("Not connected"));
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseSystemFailure(errno == EAGAIN ? ETIMEDOUT : errno);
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
