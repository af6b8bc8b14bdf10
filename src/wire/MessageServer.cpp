#include "wire/MessageServer.h"

#include "shared/Failure.h"
#include "shared/SystemFailure.h"
#include "wire/MessageFrame.h"
#include "wire/RequestReader.h"
#include "wire/ServerLimits.h"
#include "wire/SocketIo.h"

#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <malloc.h>
#include <map>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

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

// Milliseconds from now to `when`, rounded up so that a wait ends at or after it; 0 when past.
int MillisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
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
    PeerAddress peer;
    std::thread thread;
    bool threadDone = false; // under the server's lock: the thread may be joined at once
    // Under the server's lock: since when the connection has waited for its next request, or
    // nothing while a request is read, handled and answered.
    std::optional<Clock::time_point> idleSince;
    // Under the server's lock: closed to make room for a newcomer; its thread is ending, and it
    // no longer counts against MaxConnections.
    bool evicted = false;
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
    reader_ = std::make_unique<RequestReader>(*filters_, *unfinished_, MaxIdBytes, ReadTimeoutMs);
    burstCodes_.clear();
    refusals_ = std::make_unique<RefusalTally>(std::chrono::milliseconds(RefusalReportPeriodMs));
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
    constexpr Clock::time_point kNotPausing = Clock::time_point::max();
    Clock::time_point pauseEnds = kNotPausing;
    for (;;) {
        // While pausing, the listening socket is not watched (its waiting connections would end
        // the pause at once); a connection that ends does end it, as it frees what was missing.
        if (backoff.PauseMs() >= 0 && pauseEnds == kNotPausing)
            pauseEnds = Clock::now() + std::chrono::milliseconds(backoff.PauseMs());
        const bool pausing = pauseEnds != kNotPausing;
        int waitMs = pausing ? MillisecondsUntil(pauseEnds) : -1;
        if (const auto reportDue = refusals_->NextDue()) {
            const int reportMs = MillisecondsUntil(*reportDue);
            waitMs = waitMs < 0 ? reportMs : std::min(waitMs, reportMs);
        }
        pollfd waits[3] = {
            {stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {pausing ? -1 : listenFd_, POLLIN, 0}};
        if (poll(waits, 3, waitMs) < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            ReportOncePerBurst(
                error,
                QStringLiteral("Waiting for connections failed: %1").arg(SystemMessage(error)));
            backoff.Failed();
            std::this_thread::sleep_for(std::chrono::milliseconds(backoff.PauseMs()));
            backoff.PauseOver();
            pauseEnds = kNotPausing;
            continue;
        }
        if (waits[0].revents != 0)
            return;
        if (waits[1].revents != 0)
            ReapEnded();
        ReportRefusalsDue();
        const bool pauseOver = pausing && (waits[1].revents != 0 || Clock::now() >= pauseEnds);
        if (pauseOver) {
            backoff.PauseOver();
            pauseEnds = kNotPausing;
        }
        if (pauseOver || waits[2].revents != 0) {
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
    sockaddr_storage address = {};
    socklen_t size = sizeof address;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
    if (fd >= 0) {
        const std::optional<PeerAddress> peer =
            PeerAddress::FromSocket(reinterpret_cast<const sockaddr*>(&address), size);
        // Closed before a byte is read from it or written to it.
        if (!peer ? !AllowFrom.AllowsAnyone() : !AllowFrom.Allows(*peer)) {
            close(fd);
            RefusePeer(peer.value_or(PeerAddress()), QStringLiteral("not in AllowFrom"));
            return;
        }
        Admit(fd, peer.value_or(PeerAddress()), backoff);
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

void MessageServer::Admit(int fd, const PeerAddress& peer, AcceptBackoff& backoff)
{
    // Only this thread adds connections, so the counts cannot grow before this one is added.
    switch (MakeRoom(peer)) {
    case Room::Made:
        break;
    case Room::PeerFull:
        close(fd);
        RefusePeer(peer,
                   QStringLiteral("it already holds %1 connections, the most from one address")
                       .arg(std::max(1, MaxConnectionsPerPeer)));
        return;
    case Room::Full:
        close(fd);
        ReportOncePerBurst(
            ECONNREFUSED,
            QStringLiteral("Connection refused: already serving %1 connections, the most at once")
                .arg(std::max(1, MaxConnections)));
        return;
    }
    TuneConnection(fd, ReadTimeoutMs);
    try {
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->id = NewClientId();
        connection->peer = peer;
        connection->idleSince = Clock::now();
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

// Whether one more connection from `newcomer` fits under both bounds, if need be after closing a
// connection that waits for its next request (see the class's comment). None is closed in the
// middle of a request.
MessageServer::Room MessageServer::MakeRoom(const PeerAddress& newcomer)
{
    const std::lock_guard lock(mutex_);
    std::map<PeerAddress, int> held;
    int counted = 0;
    for (const auto& connection : connections_)
        if (connection->fd >= 0 && !connection->evicted) {
            ++held[connection->peer];
            ++counted;
        }
    const int newcomerHeld = held[newcomer];
    if (newcomerHeld >= std::max(1, MaxConnectionsPerPeer))
        return Room::PeerFull;
    if (counted < std::max(1, MaxConnections))
        return Room::Made;

    // The one to close first: from the address that holds more, then the one idle longer.
    const auto goesFirst = [&](const Connection& a, const Connection* b) {
        if (!b)
            return true;
        const int heldA = held[a.peer];
        const int heldB = held[b->peer];
        return heldA != heldB ? heldA > heldB : *a.idleSince < *b->idleSince;
    };
    const auto now = Clock::now();
    Connection* crowded = nullptr; // from an address with two more than the newcomer's
    Connection* silent = nullptr;  // idle a whole read time-out
    for (const auto& connection : connections_) {
        if (connection->fd < 0 || connection->evicted || !connection->idleSince)
            continue;
        if (held[connection->peer] >= newcomerHeld + 2 && goesFirst(*connection, crowded))
            crowded = connection.get();
        if (ReadTimeoutMs > 0 &&
            now - *connection->idleSince >= std::chrono::milliseconds(ReadTimeoutMs) &&
            goesFirst(*connection, silent))
            silent = connection.get();
    }
    Connection* closing = crowded ? crowded : silent;
    if (!closing)
        return Room::Full;
    closing->evicted = true;
    // Its thread wakes at once, reports why and ends the connection.
    shutdown(closing->fd, SHUT_RDWR);
    return Room::Made;
}

void MessageServer::RefusePeer(const PeerAddress& peer, const QString& reason)
{
    if (const auto line = refusals_->Refused(peer.Text(), reason, Clock::now()))
        Raise(OnPeerRefused, *line);
}

void MessageServer::ReportRefusalsDue()
{
    for (const QString& line : refusals_->Due(Clock::now()))
        Raise(OnPeerRefused, line);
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
        if (!BeginRequest(connection))
            break;
        open = ServeRequest(connection);
        if (open) {
            const std::lock_guard lock(mutex_);
            connection.idleSince = Clock::now();
        }
    }
    End(connection);
}

// Marks the connection busy with a request; false when it was closed to make room, reported here.
bool MessageServer::BeginRequest(Connection& connection)
{
    Clock::duration idle;
    {
        const std::lock_guard lock(mutex_);
        if (!connection.evicted) {
            connection.idleSince.reset();
            return true;
        }
        idle = Clock::now() - *connection.idleSince;
    }
    ReportError(connection.id, ECONNABORTED,
                QStringLiteral("Closed after %1 ms without a request to make room for a new "
                               "connection")
                    .arg(std::chrono::duration_cast<std::chrono::milliseconds>(idle).count()));
    return false;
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
        const std::optional<Message> request = reader_->Read(connection.fd, stopFd_);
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

void MessageServer::ReportError(const QString& clientId, int code, const QString& text) const
{
    Raise(OnServerError, clientId, code, text);
}
