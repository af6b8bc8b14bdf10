#pragma once

#include "shared/Failure.h"

#include <QByteArray>
#include <QString>

// Blocking reads and writes on a connected TCP socket for one thread, with a time-out for each
// wait and an optional stop descriptor (an eventfd) that ends any wait once it is readable.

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

QString SystemMessage(int error);

// The text Indy-era controllers and logs know for a read that waited too long.
inline const QString kReadTimedOut = QStringLiteral("Read timed out.");

enum class ReadEnd {
    Complete, // all bytes arrived
    Closed,   // the peer closed the connection first
    TimedOut, // nothing arrived for timeoutMs
    Stopped,  // the stop descriptor became readable
};

// Appends up to `count` bytes to `into`, growing it only as bytes arrive; timeoutMs <= 0 waits
// without end. Raises a ConnectionError for a failure of the socket itself.
ReadEnd ReadExactly(int fd, int stopFd, qint64 count, QByteArray& into, int timeoutMs);

// Sends every byte or raises a ConnectionError (never SIGPIPE).
void WriteAll(int fd, const QByteArray& bytes);

// Sets TCP_NODELAY (requests and answers are small, each written in one piece) and the send
// time-out.
void TuneConnection(int fd, int sendTimeoutMs);
