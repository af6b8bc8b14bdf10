#pragma once

#include "remote/DataBlockFilters.h"
#include "remote/Message.h"
#include "remote/SocketIo.h"

#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The command server: listens on a TCP port (all IPv4 addresses), accepts on a thread of its
// own and serves each connection on a thread of its own, one request after the other: read a
// request, decode its data block, call OnExecuteRequest with it and an empty response, send the
// response. Each connection gets a client identifier of 32 upper-case hexadecimal digits (a new
// random GUID).
//
// Events run on the thread of the connection concerned, so they must be safe from any thread.
// A request that breaks the framing rules, does not decode or whose handler raises is answered
// by the -1 value after OnServerError; when the stream can no longer be followed (a length out
// of range, the peer closing or falling silent inside a message) the connection is closed as
// well. Nothing a peer names is allocated beyond MessageFrame::kMaxFrameBytes.
//
// A connection that sends nothing for ReadTimeoutMs while waiting for its next request raises
// OnServerError with ETIMEDOUT and "Read timed out.", and then again after each further period;
// it stays open unless CloseIdleConnections is set.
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
    // length out of range, EBADMSG for a message that does not decode, 0 for a handler's
    // failure); clientId is empty for a failure to accept a connection.
    ErrorEvent OnServerError;
    ExecuteEvent OnExecuteRequest;

    QString KeyText;         // key text of the XTEA filter, shared with the controllers
    quint16 DefaultPort = 0; // 0: a free port chosen by the system, see Port()
    int ListenQueue = 20;
    int ReadTimeoutMs = 60000; // <= 0: wait without end
    bool CloseIdleConnections = false;

    // Starts listening. Raises a Failure with the system's message when the port cannot be
    // taken (typically "Address already in use"), or when this server already listens.
    void Start();
    // Closes the listening socket and every connection and waits for all threads. Idempotent.
    void Stop();

    bool Listening() const { return acceptThread_.joinable(); }
    quint16 Port() const { return port_; } // the port listened on
    int ConnectionCount() const;           // open connections

private:
    struct Connection;

    void AcceptLoop();
    void Admit(int fd);
    void Serve(Connection& connection);
    bool ServeRequest(Connection& connection, const QByteArray& head, ReadEnd headEnd);
    Message ReadRequest(Connection& connection, const QByteArray& head, ReadEnd headEnd);
    void ReadPart(Connection& connection, qint64 count, QByteArray& into);
    void ReapFinished(); // with mutex_ held
    void ReportError(const QString& clientId, int code, const QString& text) const;

    int listenFd_ = -1;
    int stopFd_ = -1; // eventfd, readable once Stop begins
    quint16 port_ = 0;
    std::unique_ptr<DataBlockFilters> filters_;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};
