/*
 * Serves framed request and response messages over IPv4 TCP. One thread accepts clients, and each
 * client gets its own thread, which reads a frame, passes the request to OnExecuteRequest and
 * writes the response before reading the next. Start prepares the listening socket, the stop
 * eventfd and the filters before the accept thread runs; Stop signals the eventfd, ends accepting,
 * then shuts down and joins the connections. The connection list is shared under mutex_, while
 * events run on the server's own threads, possibly several at once.
 */
#include "remote/MessageServer.h"

#include "remote/MessageFrame.h"
#include "remote/SocketIo.h"
#include "shared/Failure.h"

#include <QUuid>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A request that could not be served: what to report, and whether the stream can still be
// followed after the -1 answer.
struct RequestFailure {
    // An errno value, or 0 when the handler or the encoding of its response failed.
    int code;
    QString text;
    // True only once the whole frame has been read, so that the next read starts at a frame
    // boundary.
    bool keepConnection;
};

// The server is stopping: the connection ends without a report.
struct StopRequested {};

// A message whose rest did not arrive: the stream cannot be followed any more.
void RequireComplete(ReadEnd end)
{
    switch (end) {
    case ReadEnd::Complete:
        return;
    case ReadEnd::Closed:
        throw RequestFailure{EBADMSG, QStringLiteral("The connection closed inside a message"),
                             false};
    case ReadEnd::TimedOut:
        throw RequestFailure{ETIMEDOUT, kReadTimedOut, false};
    case ReadEnd::Stopped:
        throw StopRequested{};
    }
}

QString NewClientId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// Events never stop the server: a handler that raises anyway is ignored.
template <typename Event, typename... Args> void Raise(const Event& event, Args&&... args)
{
    if (!event)
        return;
    try {
        event(std::forward<Args>(args)...);
    } catch (...) {
    }
}

} // namespace

struct MessageServer::Connection {
    // Stays open until the thread is joined; closed earlier, its number could be reused while the
    // thread still reads from it.
    int fd = -1;
    QString id;
    std::thread thread;
    // Atomic because the connection's thread sets it without holding mutex_.
    std::atomic<bool> finished = false;
};

MessageServer::MessageServer() = default;

MessageServer::~MessageServer()
{
    Stop();
}

// The settings and event handlers must be in place before this call, since the threads read them
// without a lock. KeyText is taken once, here.
void MessageServer::Start()
{
    if (Listening())
        throw Failure(QStringLiteral("The command server already listens on port %1").arg(port_));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw Failure(SystemMessage(errno));
    const int on = 1;
    // Connections left in TIME_WAIT by an earlier server must not keep the port; a socket that
    // still listens on it does.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(DefaultPort);
    socklen_t size = sizeof address;
    // getsockname reads the port back: with DefaultPort 0 the system picks one, and port_ gets the
    // real number.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, ListenQueue) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(fd);
        throw Failure(QStringLiteral("Could not listen on port %1: %2")
                          .arg(QString::number(DefaultPort), SystemMessage(error)));
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        const int error = errno;
        close(fd);
        throw Failure(SystemMessage(error));
    }
    listenFd_ = fd;
    port_ = ntohs(address.sin_port);
    filters_ = std::make_unique<DataBlockFilters>(KeyText);
    // Started last: the loop and the connections it admits use listenFd_, stopFd_ and filters_.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// Must be called from outside the server's own threads, since it joins them.
void MessageServer::Stop()
{
    if (!Listening())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    // Once this thread has ended, no Admit can add a connection behind the swap below.
    acceptThread_.join();
    close(listenFd_);
    listenFd_ = -1;

    std::list<std::unique_ptr<Connection>> all;
    {
        const std::lock_guard lock(mutex_);
        all.swap(connections_);
        // Also ends a send that waits for a peer that does not read.
        for (const auto& connection : all)
            shutdown(connection->fd, SHUT_RDWR);
    }
    // Joined without mutex_, so a handler still running may call ConnectionCount without blocking
    // this loop for good.
    for (const auto& connection : all) {
        connection->thread.join();
        close(connection->fd);
    }
    // Closed last, as the connection threads wait on it until they are joined.
    close(stopFd_);
    stopFd_ = -1;
}

int MessageServer::ConnectionCount() const
{
    const std::lock_guard lock(mutex_);
    // Ended connections stay in the list until the next Admit or Stop, so they are left out of the
    // count.
    int open = 0;
    for (const auto& connection : connections_)
        open += connection->finished ? 0 : 1;
    return open;
}

void MessageServer::AcceptLoop()
{
    for (;;) {
        pollfd waits[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // An interrupted poll leaves both revents at 0, so the loop simply waits again.
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents != 0)
            return;
        if (waits[0].revents == 0)
            continue;
        // The listening socket does not block: if the client is gone by now, this returns EAGAIN
        // instead of hanging where Stop could not wake it.
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Admit(fd);
            continue;
        }
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
            continue;
        ReportError(QString(), errno, SystemMessage(errno));
        // A lasting failure (no descriptors left) must not spin: wait a moment, or for Stop.
        poll(&waits[1], 1, 100);
    }
}

void MessageServer::Admit(int fd)
{
    TuneConnection(fd, ReadTimeoutMs);
    const std::lock_guard lock(mutex_);
    ReapFinished();
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->id = NewClientId();
    // The object lives on the heap, so the thread's reference stays valid when the unique_ptr
    // moves into the list.
    Connection& admitted = *connection;
    try {
        admitted.thread = std::thread([this, &admitted] { Serve(admitted); });
    } catch (const std::system_error& failure) {
        close(fd);
        ReportError(admitted.id, failure.code().value(), QString::fromUtf8(failure.what()));
        return;
    }
    connections_.push_back(std::move(connection));
}

// The caller holds mutex_. The join is short, because finished is the last thing Serve sets.
void MessageServer::ReapFinished()
{
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            close((*it)->fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void MessageServer::Serve(Connection& connection)
{
    Raise(OnClientConnect, connection.id);
    for (bool open = true; open;) {
        QByteArray head;
        ReadEnd end;
        try {
            end = ReadExactly(connection.fd, stopFd_, MessageFrame::kLengthBytes, head,
                              ReadTimeoutMs);
        } catch (const ConnectionError& failure) {
            ReportError(connection.id, failure.Code(), FailureMessage(failure));
            break;
        }
        // A close before the first byte is a normal goodbye and goes unreported; after even one
        // byte, ServeRequest reports a broken message.
        if (end == ReadEnd::Stopped || (end == ReadEnd::Closed && head.isEmpty()))
            break;
        // No byte arrived, so the stream is still at a frame boundary and an idle client may stay
        // if CloseIdleConnections is off.
        if (end == ReadEnd::TimedOut && head.isEmpty()) {
            ReportError(connection.id, ETIMEDOUT, kReadTimedOut);
            open = !CloseIdleConnections;
            continue;
        }
        open = ServeRequest(connection, head, end);
    }
    // The peer sees the end now; the descriptor itself is closed when the thread is joined.
    shutdown(connection.fd, SHUT_RDWR);
    Raise(OnClientDisconnect, connection.id);
    connection.finished = true;
}

// One request from its first bytes to the response; false when the connection must close.
bool MessageServer::ServeRequest(Connection& connection, const QByteArray& head, ReadEnd headEnd)
{
    try {
        const Message request = ReadRequest(connection, head, headEnd);
        Message response;
        try {
            if (OnExecuteRequest)
                OnExecuteRequest(connection.id, request, response);
        } catch (const std::exception& failure) {
            // The request was read completely, so the client gets the error answer and can go on
            // with its next request.
            throw RequestFailure{0, FailureMessage(failure), true};
        } catch (...) {
            throw RequestFailure{0, QStringLiteral("The request handler failed"), true};
        }
        QByteArray frame;
        try {
            // Encoded in full before anything is sent, so a failure here can still be answered
            // with a clean error frame.
            frame = MessageFrame::Encode(response, *filters_);
        } catch (const Failure& failure) {
            throw RequestFailure{0, FailureMessage(failure), true};
        }
        WriteAll(connection.fd, frame);
        return true;
    } catch (const RequestFailure& failure) {
        ReportError(connection.id, failure.code, failure.text);
        // Needs its own try: the handlers beside this one do not catch what is thrown inside it.
        try {
            WriteAll(connection.fd, MessageFrame::ErrorAnswer());
        } catch (const ConnectionError&) {
            return false;
        }
        return failure.keepConnection;
    } catch (const ConnectionError& failure) {
        ReportError(connection.id, failure.Code(), FailureMessage(failure));
        return false;
    } catch (const StopRequested&) {
        return false;
    }
}

// A frame is ID length, ID, data length, data block. Each length is checked before its part is
// read.
Message MessageServer::ReadRequest(Connection& connection, const QByteArray& head, ReadEnd headEnd)
{
    using MessageFrame::kMaxFrameBytes;
    RequireComplete(headEnd);
    const qint64 idLength = MessageFrame::DecodeLength(head);
    if (idLength < 0 || idLength > kMaxFrameBytes)
        throw RequestFailure{EMSGSIZE, QStringLiteral("ID length %1 out of range").arg(idLength),
                             false};
    QByteArray id;
    ReadPart(connection, idLength, id);
    QByteArray dataHead;
    ReadPart(connection, MessageFrame::kLengthBytes, dataHead);
    const qint64 dataLength = MessageFrame::DecodeLength(dataHead);
    // ID and data share one limit: an ID of 100 bytes leaves kMaxFrameBytes - 100 for the data.
    // The check on idLength keeps that difference from going negative.
    if (dataLength < 0 || dataLength > kMaxFrameBytes - idLength)
        throw RequestFailure{EMSGSIZE,
                             QStringLiteral("Data length %1 out of range").arg(dataLength), false};
    QByteArray block;
    ReadPart(connection, dataLength, block);

    // From here on the frame is fully consumed, so decoding errors keep the connection.
    Message request;
    const std::optional<QString> text = MessageFrame::DecodeId(id);
    if (!text)
        throw RequestFailure{EBADMSG, QStringLiteral("The message ID is not UTF-16LE text"), true};
    request.ID = *text;
    try {
        request.Data = MessageFrame::DecodeDataBlock(block, *filters_);
    } catch (const Failure& failure) {
        throw RequestFailure{EBADMSG, FailureMessage(failure), true};
    }
    return request;
}

// Anything short of a full part leaves as an exception, so ReadRequest can take the parts in
// sequence without checking each one.
void MessageServer::ReadPart(Connection& connection, qint64 count, QByteArray& into)
{
    RequireComplete(ReadExactly(connection.fd, stopFd_, count, into, ReadTimeoutMs));
}

void MessageServer::ReportError(const QString& clientId, int code, const QString& text) const
{
    Raise(OnServerError, clientId, code, text);
}
