#include "shared/TimedConnect.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The outcome of a non-blocking connect that did not complete at once: 0 once connected, else
// the error.
int AwaitConnection(int fd, int connectError, int timeoutMs, int stopFd)
{
    if (connectError != EINPROGRESS)
        return connectError;
    pollfd waits[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
    int ready;
    do
        ready = poll(waits, stopFd >= 0 ? 2 : 1, timeoutMs > 0 ? timeoutMs : -1);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return errno;
    if (ready == 0)
        return ETIMEDOUT;
    if (stopFd >= 0 && waits[1].revents != 0)
        return ECANCELED;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

} // namespace

int ConnectWithin(const sockaddr* address, socklen_t size, int timeoutMs, int stopFd)
{
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int error =
        connect(fd, address, size) == 0 ? 0 : AwaitConnection(fd, errno, timeoutMs, stopFd);
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
