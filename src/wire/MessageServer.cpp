#include "wire/MessageServer.h"

#include "shared/Failure.h"
#include "shared/SystemFailure.h"
#include "wire/MessageFrame.h"
#include "wire/ServerLimits.h"
#include "wire/SocketIo.h"

#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <malloc.h>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// A request that could not be served: what to report, and whether the stream can still be
// followed after the -1 answer.
struct RequestFailure {
    int code;
    QString text;
    bool keepConnection;
};

// The server is stopping: the connection ends without a report.
struct StopRequested {};

// Failures of accept that concern only the connection that was waiting (it was reset or
// ended first), or none at all: the next one is taken at once.
bool TakeNextAtOnce(int error)
{
    switch (error) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENETUNREACH:
    case ENONET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
        return true;
    default:
        return false;
    }
}

QString NewClientId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

void Signal(int eventFd)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(eventFd, &one, sizeof one);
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
    int fd = -1; // -1 once the connection has ended; changed under the server's lock
    QString id;
    std::thread thread;
    bool threadDone = false; // under the server's lock: the thread may be joined at once
};

MessageServer::MessageServer() = default;

MessageServer::~MessageServer()
{
    Stop();
}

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
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, ListenQueue) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const int error = errno;
        close(fd);
        throw Failure(QStringLiteral("Could not listen on port %1: %2")
                          .arg(QString::number(DefaultPort), SystemMessage(error)));
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0 || wakeFd_ < 0) {
        const int error = errno;
        close(fd);
        for (int* event : {&stopFd_, &wakeFd_})
            if (*event >= 0)
                close(std::exchange(*event, -1));
        throw Failure(SystemMessage(error));
    }
    listenFd_ = fd;
    port_ = ntohs(address.sin_port);
    filters_ = std::make_unique<DataBlockFilters>(KeyText);
    unfinished_ = std::make_unique<UnfinishedBytes>(MaxUnfinishedBytes);
    burstCodes_.clear();
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void MessageServer::Stop()
{
    if (!Listening())
        return;
    Signal(stopFd_);
    acceptThread_.join();
    close(listenFd_);
    listenFd_ = -1;

    std::list<std::unique_ptr<Connection>> all;
    {
        const std::lock_guard lock(mutex_);
        all.swap(connections_);
        // Also ends a send that waits for a peer that does not read.
        for (const auto& connection : all)
            if (connection->fd >= 0)
                shutdown(connection->fd, SHUT_RDWR);
    }
    for (const auto& connection : all)
        connection->thread.join();
    close(std::exchange(stopFd_, -1));
    close(std::exchange(wakeFd_, -1));
}

int MessageServer::ConnectionCount() const
{
    const std::lock_guard lock(mutex_);
    return int(std::count_if(connections_.begin(), connections_.end(),
                             [](const auto& connection) { return connection->fd >= 0; }));
}

qint64 MessageServer::UnfinishedBytesHeld() const
{
    return unfinished_ ? unfinished_->Held() : 0;
}

void MessageServer::AcceptLoop()
{
    AcceptBackoff backoff;
    SpareDescriptor spare;
    for (;;) {
        // While pausing, the listening socket is not watched (its waiting connections would end
        // the pause at once); a connection that ends does end it, as it frees what was missing.
        const int pauseMs = backoff.PauseMs();
        pollfd waits[3] = {
            {stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {pauseMs < 0 ? listenFd_ : -1, POLLIN, 0}};
        if (poll(waits, 3, pauseMs) < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            ReportOncePerBurst(
                error,
                QStringLiteral("Waiting for connections failed: %1").arg(SystemMessage(error)));
            backoff.Failed();
            std::this_thread::sleep_for(std::chrono::milliseconds(backoff.PauseMs()));
            backoff.PauseOver();
            continue;
        }
        if (waits[0].revents != 0)
            return;
        if (waits[1].revents != 0)
            ReapEnded();
        if (pauseMs >= 0)
            backoff.PauseOver();
        if (pauseMs >= 0 || waits[2].revents != 0) {
            try {
                AcceptOne(backoff, spare);
            } catch (const std::exception&) {
                backoff.Failed(); // out of memory even for the report
            }
        }
    }
}

void MessageServer::AcceptOne(AcceptBackoff& backoff, SpareDescriptor& spare)
{
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        Admit(fd, backoff);
        return;
    }
    const int error = errno;
    if (TakeNextAtOnce(error))
        return;
    ReportOncePerBurst(
        error, QStringLiteral("Could not accept a connection: %1").arg(SystemMessage(error)));
    // Closing the waiting connection is progress: the next one is tried at once.
    if ((error == EMFILE || error == ENFILE) && spare.CloseOneWaiting(listenFd_))
        return;
    backoff.Failed();
}

void MessageServer::Admit(int fd, AcceptBackoff& backoff)
{
    // Only this thread adds connections, so the count cannot grow before this one is added.
    const int bound = std::max(1, MaxConnections);
    if (ConnectionCount() >= bound) {
        close(fd);
        ReportOncePerBurst(
            ECONNREFUSED,
            QStringLiteral("Connection refused: already serving %1 connections, the most at once")
                .arg(bound));
        return;
    }
    TuneConnection(fd, ReadTimeoutMs);
    try {
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->id = NewClientId();
        Connection& admitted = *connection;
        const std::lock_guard lock(mutex_);
        connections_.push_back(std::move(connection));
        try {
            admitted.thread = std::thread([this, &admitted] { Serve(admitted); });
        } catch (...) {
            connections_.pop_back();
            throw;
        }
    } catch (const std::exception& failure) {
        close(fd);
        const auto* system = dynamic_cast<const std::system_error*>(&failure);
        ReportOncePerBurst(system ? system->code().value() : ENOMEM,
                           QStringLiteral("Could not start serving a connection: %1")
                               .arg(FailureMessage(failure)));
        backoff.Failed();
        return;
    }
    burstCodes_.clear();
    backoff.Succeeded();
}

void MessageServer::ReapEnded()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    std::list<std::unique_ptr<Connection>> ended;
    bool lastEnded = false;
    {
        const std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            const auto next = std::next(it);
            if ((*it)->threadDone)
                ended.splice(ended.end(), connections_, it);
            it = next;
        }
        lastEnded = !ended.empty() && connections_.empty();
    }
    for (const auto& connection : ended)
        connection->thread.join();
    ended.clear();
    // The allocator keeps what the connections' threads freed for threads to come; once no
    // controller is left, it goes back to the system, so a room's memory after a busy hour is
    // what it was before.
    if (lastEnded)
        malloc_trim(0);
}

void MessageServer::ReportOncePerBurst(int code, const QString& text)
{
    if (std::find(burstCodes_.begin(), burstCodes_.end(), code) != burstCodes_.end())
        return;
    burstCodes_.push_back(code);
    ReportError(QString(), code, text);
}

void MessageServer::Serve(Connection& connection)
{
    Raise(OnClientConnect, connection.id);
    for (bool open = true; open;) {
        ReadEnd waited;
        try {
            waited = WaitReadable(connection.fd, stopFd_, ReadTimeoutMs);
        } catch (const ConnectionError& failure) {
            ReportError(connection.id, failure.Code(), FailureMessage(failure));
            break;
        }
        if (waited == ReadEnd::Stopped)
            break;
        if (waited == ReadEnd::TimedOut) {
            ReportError(connection.id, ETIMEDOUT, kReadTimedOut);
            open = !CloseIdleConnections;
            continue;
        }
        open = ServeRequest(connection);
    }
    End(connection);
}

// Gives back the descriptor at once (the peer sees the end now), then the thread.
void MessageServer::End(Connection& connection)
{
    {
        const std::lock_guard lock(mutex_);
        close(std::exchange(connection.fd, -1));
    }
    Raise(OnClientDisconnect, connection.id);
    {
        const std::lock_guard lock(mutex_);
        connection.threadDone = true;
    }
    Signal(wakeFd_);
}

// One request from its first byte to the response; false when the connection must close.
bool MessageServer::ServeRequest(Connection& connection)
{
    try {
        const std::optional<Message> request = ReadRequest(connection);
        if (!request)
            return false; // the peer closed the connection between requests
        Message response;
        try {
            if (OnExecuteRequest)
                OnExecuteRequest(connection.id, *request, response);
        } catch (const std::exception& failure) {
            throw RequestFailure{0, FailureMessage(failure), true};
        } catch (...) {
            throw RequestFailure{0, QStringLiteral("The request handler failed"), true};
        }
        QByteArray frame;
        try {
            frame = MessageFrame::Encode(response, *filters_);
        } catch (const Failure& failure) {
            throw RequestFailure{0, FailureMessage(failure), true};
        }
        WriteAll(connection.fd, frame);
        return true;
    } catch (const RequestFailure& failure) {
        ReportError(connection.id, failure.code, failure.text);
        if (!failure.keepConnection) {
            TrySendAll(connection.fd, MessageFrame::ErrorAnswer());
            return false;
        }
        try {
            WriteAll(connection.fd, MessageFrame::ErrorAnswer());
        } catch (const ConnectionError&) {
            return false;
        }
        return true;
    } catch (const ConnectionError& failure) {
        ReportError(connection.id, failure.Code(), FailureMessage(failure));
        return false;
    } catch (const StopRequested&) {
        return false;
    } catch (const std::bad_alloc&) {
        // This connection ends; the others go on.
        ReportError(connection.id, ENOMEM, SystemMessage(ENOMEM));
        return false;
    }
}

// Nothing when the peer closes the connection before a first byte.
std::optional<Message> MessageServer::ReadRequest(Connection& connection)
{
    using MessageFrame::kLengthBytes;
    using MessageFrame::kMaxFrameBytes;
    const Deadline deadline = ReadTimeoutMs > 0 ? std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(ReadTimeoutMs)
                                                : kNoDeadline;
    QByteArray head;
    const ReadEnd headEnd = ReadExactly(connection.fd, stopFd_, kLengthBytes, head, deadline);
    if (headEnd == ReadEnd::Closed && head.isEmpty())
        return std::nullopt;
    Require(headEnd);
    const qint64 idLength = MessageFrame::DecodeLength(head);
    if (idLength < 0 || idLength > kMaxFrameBytes)
        throw RequestFailure{EMSGSIZE, QStringLiteral("ID length %1 out of range").arg(idLength),
                             false};
    MessageShare share(*unfinished_);
    const auto cover = [&share](qint64 messageBytes) {
        if (!share.Cover(messageBytes))
            throw RequestFailure{ENOBUFS,
                                 QStringLiteral("Message of %1 bytes refused: unfinished messages "
                                                "hold too much already")
                                     .arg(messageBytes),
                                 false};
    };
    const bool idTooLong = idLength > MaxIdBytes;
    QByteArray id;
    if (!idTooLong)
        cover(idLength);
    ReadPart(connection, idLength, idTooLong ? nullptr : &id, deadline);
    QByteArray dataHead;
    ReadPart(connection, kLengthBytes, &dataHead, deadline);
    const qint64 dataLength = MessageFrame::DecodeLength(dataHead);
    if (dataLength < 0 || dataLength > kMaxFrameBytes - idLength)
        throw RequestFailure{EMSGSIZE,
                             QStringLiteral("Data length %1 out of range").arg(dataLength), false};
    if (idTooLong) {
        // Dropped unread, so that the connection can go on with the next request.
        ReadPart(connection, dataLength, nullptr, deadline);
        throw RequestFailure{EMSGSIZE,
                             QStringLiteral("Command of %1 characters refused (at most %2)")
                                 .arg(idLength / 2)
                                 .arg(MaxIdBytes / 2),
                             true};
    }
    cover(idLength + dataLength);
    QByteArray block;
    ReadPart(connection, dataLength, &block, deadline);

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

// Reads the next part of a message into `into`, or drops it when `into` is null.
void MessageServer::ReadPart(Connection& connection, qint64 count, QByteArray* into,
                             Deadline deadline)
{
    Require(into ? ReadExactly(connection.fd, stopFd_, count, *into, deadline)
                 : SkipExactly(connection.fd, stopFd_, count, deadline));
}

// A message whose rest did not arrive: the stream cannot be followed any more.
void MessageServer::Require(ReadEnd end) const
{
    switch (end) {
    case ReadEnd::Complete:
        return;
    case ReadEnd::Closed:
        throw RequestFailure{EBADMSG, QStringLiteral("The connection closed inside a message"),
                             false};
    case ReadEnd::TimedOut:
        throw RequestFailure{
            ETIMEDOUT,
            QStringLiteral("The message did not arrive whole within %1 ms").arg(ReadTimeoutMs),
            false};
    case ReadEnd::Stopped:
        throw StopRequested{};
    }
}

void MessageServer::ReportError(const QString& clientId, int code, const QString& text) const
{
    Raise(OnServerError, clientId, code, text);
}
