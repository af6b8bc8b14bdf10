/*
 * Both ReadExactly forms and SkipExactly run through one loop, Read, which tries a non-blocking
 * recv first and polls only when the socket is empty. WaitLimit turns either kind of bound into
 * the next poll's time-out, and Wait watches the socket and the stop descriptor together. Ends
 * that a caller must expect come back as a ReadEnd, while socket errors are thrown. Writes do not
 * watch the stop descriptor: WriteAll is bounded only by the send time-out that TuneConnection
 * sets.
 */
#include "wire/SocketIo.h"

#include "shared/SystemFailure.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr qint64 kReadStep = 64 * 1024;
constexpr qint64 kSkipStep = 16 * 1024;

// How long the next wait for bytes of a read may last.
struct WaitLimit {
    int eachWaitMs = 0;              // > 0: every wait is bounded by this
    Deadline deadline = kNoDeadline; // otherwise the whole read ends here

    // The time-out of the next poll (-1: without end), or nothing when the deadline has passed.
    std::optional<int> NextWaitMs() const
    {
        if (eachWaitMs > 0)
            return eachWaitMs;
        if (deadline == kNoDeadline)
            return -1;
        // Rounding up turns 0.3 ms of remaining time into a 1 ms poll; rounded down it would be 0
        // and count as already passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        return int(std::min<std::chrono::milliseconds::rep>(left.count(), INT32_MAX));
    }
};

// Waits for the socket or the stop descriptor; Complete when the socket has something to read.
ReadEnd Wait(int fd, int stopFd, int waitMs)
{
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = poll(waits, stopFd >= 0 ? 2 : 1, waitMs);
        if (ready < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            throw ConnectionError(error, SystemMessage(error));
        }
        if (ready == 0)
            return ReadEnd::TimedOut;
        // Tested before the socket, so a stop wins when both are ready.
        if (stopFd >= 0 && waits[1].revents != 0)
            return ReadEnd::Stopped;
        return ReadEnd::Complete;
    }
}

// Reads `count` bytes into `into`, or drops them when `into` is null. Bytes that are there
// already are taken without a wait.
ReadEnd Read(int fd, int stopFd, qint64 count, QByteArray* into, const WaitLimit& limit)
{
    char dropped[kSkipStep];
    while (count > 0) {
        // Asked before every recv, so a deadline also ends a read whose peer keeps the socket
        // full.
        const std::optional<int> waitMs = limit.NextWaitMs();
        if (!waitMs)
            return ReadEnd::TimedOut;
        const qint64 step = std::min(count, into ? kReadStep : kSkipStep);
        const qsizetype used = into ? into->size() : 0;
        // The buffer grows by at most 64 KiB ahead of the data, so a large `count` alone does not
        // claim its memory.
        if (into)
            into->resize(used + step);
        const ssize_t got =
            recv(fd, into ? into->data() + used : dropped, size_t(step), MSG_DONTWAIT);
        // Saved before the resize below, which may change errno.
        const int error = errno;
        // Cuts the buffer back to what arrived; `got` is -1 on failure, hence the max.
        if (into)
            into->resize(used + std::max<ssize_t>(got, 0));
        if (got > 0) {
            count -= got;
            continue;
        }
        if (got == 0)
            return ReadEnd::Closed;
        if (error == EINTR)
            continue;
        if (error != EAGAIN)
            throw ConnectionError(error, SystemMessage(error));
        const ReadEnd waited = Wait(fd, stopFd, *waitMs);
        if (waited != ReadEnd::Complete)
            return waited;
    }
    return ReadEnd::Complete;
}

} // namespace

ReadEnd ReadExactly(int fd, int stopFd, qint64 count, QByteArray& into, int timeoutMs)
{
    return Read(fd, stopFd, count, &into, WaitLimit{timeoutMs > 0 ? timeoutMs : 0, kNoDeadline});
}

ReadEnd ReadExactly(int fd, int stopFd, qint64 count, QByteArray& into, Deadline deadline)
{
    return Read(fd, stopFd, count, &into, WaitLimit{0, deadline});
}

ReadEnd SkipExactly(int fd, int stopFd, qint64 count, Deadline deadline)
{
    return Read(fd, stopFd, count, nullptr, WaitLimit{0, deadline});
}

ReadEnd WaitReadable(int fd, int stopFd, int timeoutMs)
{
    return Wait(fd, stopFd, timeoutMs > 0 ? timeoutMs : -1);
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
            // On a blocking socket this means that SO_SNDTIMEO ran out.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw ConnectionError(ETIMEDOUT, QStringLiteral("Write timed out."));
            throw ConnectionError(errno, SystemMessage(errno));
        }
        sent += n;
    }
}

bool TrySendAll(int fd, const QByteArray& bytes)
{
    const ssize_t n =
        send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == bytes.size();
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
