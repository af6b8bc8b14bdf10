/*
 * Moves bytes over a connected socket, looping because one recv or send may handle only part of
 * them. Reads wait in poll, which watches the stop descriptor too; writes block in send, bounded
 * by the time-out that TuneConnection sets beforehand. Expected ends of a read come back as a
 * ReadEnd, while socket errors are thrown as ConnectionError.
 */
#include "remote/SocketIo.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

namespace {

constexpr qint64 kReadStep = 64 * 1024;

} // namespace

QString SystemMessage(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

ReadEnd ReadExactly(int fd, int stopFd, qint64 count, QByteArray& into, int timeoutMs)
{
    while (count > 0) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The time-out starts afresh with each wait, so it limits silence, not the whole read.
        const int ready = poll(waits, stopFd >= 0 ? 2 : 1, timeoutMs > 0 ? timeoutMs : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw ConnectionError(errno, SystemMessage(errno));
        }
        if (ready == 0)
            return ReadEnd::TimedOut;
        // Tested before the data, so a stop wins when both are ready.
        if (stopFd >= 0 && waits[1].revents != 0)
            return ReadEnd::Stopped;

        const qsizetype used = into.size();
        const qint64 step = std::min(count, kReadStep);
        into.resize(used + step);
        const ssize_t got = recv(fd, into.data() + used, size_t(step), 0);
        // Cuts the buffer back to what arrived: 100 bytes into a 65536-byte step leaves 100 more,
        // an error none.
        into.resize(used + std::max<ssize_t>(got, 0));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw ConnectionError(errno, SystemMessage(errno));
        }
        if (got == 0)
            return ReadEnd::Closed;
        count -= got;
    }
    return ReadEnd::Complete;
}

void WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // On a blocking socket this means SO_SNDTIMEO ran out.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw ConnectionError(ETIMEDOUT, QStringLiteral("Write timed out."));
            throw ConnectionError(errno, SystemMessage(errno));
        }
        sent += n;
    }
}

void TuneConnection(int fd, int sendTimeoutMs)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (sendTimeoutMs > 0) {
        // 1500 ms becomes 1 s and 500000 µs.
        timeval timeout = {sendTimeoutMs / 1000, (sendTimeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
}
