#pragma once

#include "wire/DataBlockFilters.h"
#include "wire/Message.h"

#include <QString>
#include <QtGlobal>
#include <optional>

class UnfinishedBytes;

// A request that could not be served: what to report, and whether the stream can still be
// followed after the -1 answer.
struct RequestFailure {
    int code;
    QString text;
    bool keepConnection;
};

// The stop descriptor became readable while a request was read: the connection ends without a
// report.
struct StopRequested {};

// Reads the command server's requests from a connection, one message at a time, within the
// server's bounds:
// - neither length may be negative or name more than MessageFrame::kMaxFrameBytes for the ID and
//   the data block together: EMSGSIZE, and the stream cannot be followed any more;
// - an ID longer than maxIdBytes is read and dropped with its data block: EMSGSIZE, and the
//   next request can be read;
// - a message over MessageShare::kAlwaysAdmittedBytes must fit in `unfinished`: ENOBUFS, and the
//   stream is given up;
// - every byte of a message must arrive within messageTimeoutMs of its first one (<= 0: no
//   bound): ETIMEDOUT, given up; the peer closing inside a message: EBADMSG, given up;
// - an ID that is not UTF-16LE, or a data block that does not decode: EBADMSG, the next request
//   can be read.
class RequestReader {
public:
    RequestReader(const DataBlockFilters& filters, UnfinishedBytes& unfinished, qint64 maxIdBytes,
                  int messageTimeoutMs)
        : filters_(filters)
        , unfinished_(unfinished)
        , maxIdBytes_(maxIdBytes)
        , messageTimeoutMs_(messageTimeoutMs)
    {
    }

    // The next request on the connected socket fd, or nothing when the peer closed the connection
    // before its first byte. Raises a RequestFailure as above, a ConnectionError for a failure of
    // the socket itself, and StopRequested once stopFd (-1: none) becomes readable.
    std::optional<Message> Read(int fd, int stopFd) const;

private:
    const DataBlockFilters& filters_;
    UnfinishedBytes& unfinished_;
    const qint64 maxIdBytes_;
    const int messageTimeoutMs_;
};
