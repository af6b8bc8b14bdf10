#pragma once

#include "wire/DataBlockFilters.h"
#include "wire/Message.h"
#include "wire/PeerAddressList.h"
#include "wire/SocketIo.h"

#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class AcceptBackoff;
class RefusalTally;
class RequestReader;
class SpareDescriptor;
class UnfinishedBytes;

// The command server: listens on a TCP port (all IPv4 addresses), accepts on a thread of its
// own and serves each connection on a thread of its own, one request after the other: read a
// request, decode its data block, call OnExecuteRequest with it and an empty response, send the
// response. Each connection gets a client identifier of 32 upper-case hexadecimal digits (a new
// random GUID).
//
// Events run on the thread of the connection concerned (OnServerError for accepting: on the
// accepting thread), so they must be safe from any thread. A request that breaks the framing
// rules, does not decode or whose handler raises is answered by the -1 value after
// OnServerError; when the stream can no longer be followed (a length out of range, the peer
// closing or falling silent inside a message) the connection is closed as well.
//
// Who may connect: a peer whose address AllowFrom does not allow is closed as it is accepted,
// never read from nor answered, and never raises OnClientConnect; it is reported through
// OnPeerRefused, once a RefusalReportPeriodMs for each address (see RefusalTally).
//
// What a peer, or a crowd of them, can make the server hold is bounded:
// - At most MaxConnectionsPerPeer connections are served from one address at once; one more from
//   it is closed as it is accepted, reported through OnPeerRefused in the same way.
// - At most MaxConnections connections are served at once. When one more arrives, a connection
//   waiting for its next request makes room for it, closed and reporting ECONNABORTED on its
//   thread: one from the address that holds the most connections, provided that address holds
//   at least two more than the newcomer's (so that a peer that keeps many connections busy cannot
//   keep others out, while peers of a connection or two each are not closed for one another);
//   failing that, one that has waited at least ReadTimeoutMs, again from the address that holds
//   the most. Among those of one address, the one idle longest goes. When none qualifies, the
//   newcomer is closed at once, reported (ECONNREFUSED) once per burst: a burst ends when a
//   connection is admitted.
// - A connection that ends gives back its descriptor and its thread at once.
// - Failing to accept or to start a connection's thread (no descriptor, memory or thread left)
//   never ends the accepting: it is reported once per burst and tried again after a pause of
//   50 ms doubling up to 1 s, or as soon as a connection ends. With no descriptor left, the
//   waiting connection is taken with a spare descriptor and closed, so its peer learns at once.
// - A message must arrive whole within ReadTimeoutMs of its first byte; one cut off there is
//   answered by -1 where the socket takes it (ETIMEDOUT), and the connection closes.
// - No length a peer names goes beyond MessageFrame::kMaxFrameBytes, and unfinished messages
//   hold at most MaxUnfinishedBytes across all connections. A message bigger than
//   MessageShare::kAlwaysAdmittedBytes that would go over is refused with -1 (ENOBUFS) and the
//   connection closes; smaller ones are always admitted.
// - An ID longer than MaxIdBytes is read and dropped with its data block: the request is
//   answered by -1 after OnServerError (EMSGSIZE), never reaches OnExecuteRequest, and the
//   connection stays open.
//
// A connection that sends nothing for ReadTimeoutMs while waiting for its next request raises
// OnServerError with ETIMEDOUT and "Read timed out.", and then again after each further period;
// it stays open unless CloseIdleConnections is set, or until it makes room for a newcomer at the
// bound.
//
// Settings and events are read by Start; set them before. Start, Stop and the destructor belong
// to the owner's thread and never to an event: Stop waits for every event and request handler
// in progress, so a handler must not wait for the thread that calls Stop.
class MessageServer {
public:
    using ClientEvent = std::function<void(const QString& clientId)>;
    using ErrorEvent = std::function<void(const QString& clientId, int code, const QString& text)>;
    using ExecuteEvent =
        std::function<void(const QString& clientId, const Message& request, Message& response)>;

    MessageServer();
    ~MessageServer(); // stops
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    ClientEvent OnClientConnect;
    ClientEvent OnClientDisconnect;
    // code: the system's error code of the failure (ETIMEDOUT for a time-out, EMSGSIZE for a
    // length out of range or an ID too long, EBADMSG for a message that does not decode, ENOBUFS
    // for a message over the bound of unfinished messages, ECONNREFUSED for a connection over
    // MaxConnections, ECONNABORTED for an idle one closed to make room, 0 for a handler's
    // failure); clientId is empty for a failure to accept or to admit a connection.
    ErrorEvent OnServerError;
    ExecuteEvent OnExecuteRequest;
    // A line on connections refused for their peer's address or count, on the accepting thread:
    // "Refused a connection from 192.168.1.7: not in AllowFrom".
    std::function<void(const QString& text)> OnPeerRefused;

    QString KeyText;         // key text of the XTEA filter, shared with the controllers
    quint16 DefaultPort = 0; // 0: a free port chosen by the system, see Port()
    int ListenQueue = 20;
    // The wait for a next request before it is reported, and the time a message may take from its
    // first byte to its last. <= 0: wait without end.
    int ReadTimeoutMs = 60000;
    bool CloseIdleConnections = false;
    int MaxConnections = 256;                     // connections served at once (at least 1)
    int MaxConnectionsPerPeer = 32;               // from one address at once (at least 1)
    PeerAddressList AllowFrom;                    // who may connect; anyone by default
    int RefusalReportPeriodMs = 60000;            // see OnPeerRefused
    qint64 MaxIdBytes = 8192;                     // 4096 UTF-16 characters
    qint64 MaxUnfinishedBytes = 32 * 1024 * 1024; // across all connections

    // Starts listening. Raises a Failure with the system's message when the port cannot be
    // taken (typically "Address already in use"), or when this server already listens.
    void Start();
    // Closes the listening socket and every connection and waits for all threads. Idempotent.
    void Stop();

    bool Listening() const { return acceptThread_.joinable(); }
    quint16 Port() const { return port_; } // the port listened on
    int ConnectionCount() const;           // open connections
    qint64 UnfinishedBytesHeld() const;    // held now against MaxUnfinishedBytes

private:
    struct Connection;

    void AcceptLoop();
    void AcceptOne(AcceptBackoff& backoff, SpareDescriptor& spare);
    enum class Room { Made, PeerFull, Full };

    void Admit(int fd, const PeerAddress& peer, AcceptBackoff& backoff);
    Room MakeRoom(const PeerAddress& newcomer);
    void RefusePeer(const PeerAddress& peer, const QString& reason);
    void ReportRefusalsDue();
    void ReapEnded();
    void ReportOncePerBurst(int code, const QString& text);

    void Serve(Connection& connection);
    void End(Connection& connection);
    bool BeginRequest(Connection& connection);
    bool ServeRequest(Connection& connection);
    void ReportError(const QString& clientId, int code, const QString& text) const;

    int listenFd_ = -1;
    int stopFd_ = -1; // eventfd, readable once Stop begins
    int wakeFd_ = -1; // eventfd, written by each connection that ends
    quint16 port_ = 0;
    std::unique_ptr<DataBlockFilters> filters_;
    std::unique_ptr<UnfinishedBytes> unfinished_;
    std::unique_ptr<RequestReader> reader_;
    std::vector<int> burstCodes_; // accepting failures reported since a connection was admitted
    std::unique_ptr<RefusalTally> refusals_; // the accepting thread's
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};
