#pragma once

#include "shared/Failure.h"

#include <QByteArray>
#include <QString>
#include <chrono>

// Blocking reads and writes on a connected TCP socket for one thread, with an optional stop
// descriptor (an eventfd) that ends any wait once it is readable. A read is bounded either by a
// time-out for each wait for bytes (a peer that keeps sending keeps the read going) or by a
// deadline for all of its bytes (a peer that sends one byte now and then cannot stretch it).

// A failure of a connection: the error code (errno, or ETIMEDOUT for a time-out) and its text.
class ConnectionError : public Failure {
public:
    ConnectionError(int code, const QString& text)
        : Failure(text)
        , code_(code)
    {
    }
    int Code() const { return code_; }

private:
    int code_;
};

// The text controllers and logs know for a read that waited too long.
inline const QString kReadTimedOut = QStringLiteral("Read timed out.");

enum class ReadEnd {
    Complete, // all bytes arrived
    Closed,   // the peer closed the connection first
    TimedOut, // nothing arrived for timeoutMs, or the deadline passed first
    Stopped,  // the stop descriptor became readable
};

using Deadline = std::chrono::steady_clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();

// Appends up to `count` bytes to `into`, growing it only as bytes arrive. Each wait for bytes
// lasts at most timeoutMs (<= 0: without end). Raises a ConnectionError for a failure of the
// socket itself.
ReadEnd ReadExactly(int fd, int stopFd, qint64 count, QByteArray& into, int timeoutMs);
// The same, but every byte must have arrived before `deadline` (kNoDeadline: no end).
ReadEnd ReadExactly(int fd, int stopFd, qint64 count, QByteArray& into, Deadline deadline);
// Reads `count` bytes and drops them, holding no more than a small buffer, before `deadline`.
ReadEnd SkipExactly(int fd, int stopFd, qint64 count, Deadline deadline);

// Waits until the socket has a byte or its end to read (Complete), for at most timeoutMs (<= 0:
// without end). Raises a ConnectionError when the wait itself fails.
ReadEnd WaitReadable(int fd, int stopFd, int timeoutMs);

// Sends every byte or raises a ConnectionError (never SIGPIPE).
void WriteAll(int fd, const QByteArray& bytes);
// Sends what the socket takes at once without waiting; true when that was every byte. For a
// last word to a peer whose connection closes anyway.
bool TrySendAll(int fd, const QByteArray& bytes);

// Sets TCP_NODELAY (requests and answers are small, each written in one piece) and the send
// time-out.
void TuneConnection(int fd, int sendTimeoutMs);
