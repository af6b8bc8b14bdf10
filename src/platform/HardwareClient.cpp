#include "platform/HardwareClient.h"

#include "shared/Failure.h"

#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void RaiseSystemFailure(int error)
{
    throw Failure(QString::fromStdString(std::system_category().message(error)));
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

    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        freeaddrinfo(found);
        RaiseSystemFailure(error);
    }
    const int connected = ::connect(fd, found->ai_addr, found->ai_addrlen);
    const int error = errno;
    freeaddrinfo(found);
    if (connected != 0) {
        ::close(fd);
        RaiseSystemFailure(error);
    }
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
            RaiseSystemFailure(errno);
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
