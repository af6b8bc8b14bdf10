#include "platform/HardwareClient.h"

#include "shared/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void RaiseSystemFailure(int error)
{
    throw Failure(QString::fromStdString(std::system_category().message(error)));
}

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
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(Host.toLocal8Bit().constData(),
                                   QByteArray::number(Port).constData(), &hints, &found);
    if (lookup != 0)
        throw Failure(QString::fromLocal8Bit(gai_strerror(lookup)));

    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        const int error = errno;
        freeaddrinfo(found);
        RaiseSystemFailure(error);
    }
    const int connected = ::connect(fd, found->ai_addr, found->ai_addrlen);
    const int error = connected == 0 ? 0 : AwaitConnection(fd, errno, TimeoutMs);
    freeaddrinfo(found);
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
