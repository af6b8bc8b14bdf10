#pragma once

#include "shared/Failure.h"
#include "wire/DataBlockFilters.h"
#include "wire/Message.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

// The room answered -1: it could not handle the request.
class RequestRefused : public Failure {
public:
    RequestRefused()
        : Failure(QStringLiteral("The room could not handle the request (answer -1)"))
    {
    }
};

// The controller's side of the command server: one connection, one request at a time, each
// answered before the next is sent. Every failure (connecting, a closed connection, a time-out,
// a response that does not decode) raises a Failure with the system's or the protocol's message
// (a ConnectionError with its error code for connecting, sending and reading: ETIMEDOUT for a
// time-out, ECONNRESET for a connection the room closed, ECANCELED for a stop), and the -1
// answer raises RequestRefused.
class ControllerClient {
public:
    // timeoutMs bounds connecting and each wait for bytes of a response.
    explicit ControllerClient(const QString& keyText, int timeoutMs = 30000);
    ~ControllerClient();
    ControllerClient(const ControllerClient&) = delete;
    ControllerClient& operator=(const ControllerClient&) = delete;

    // Bounds for a controller that must answer its own callers in time; each holds until
    // changed. Connecting to each of the host's addresses waits at most connectTimeoutMs
    // (timeoutMs until set). A response deadline, when set, is when the whole of every response
    // must have arrived, in place of timeoutMs for each wait for bytes.
    void SetConnectTimeout(int connectTimeoutMs) { connectTimeoutMs_ = connectTimeoutMs; }
    void SetResponseDeadline(std::chrono::steady_clock::time_point deadline)
    {
        responseDeadline_ = deadline;
    }
    // A descriptor (an eventfd) that, once readable, ends connecting and any wait for a
    // response (ECANCELED); -1: none.
    void SetStopDescriptor(int stopFd) { stopFd_ = stopFd; }

    void Connect(const QString& host, quint16 port);
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }

    // Sends the command text as a request's ID and returns the answer: the response's ID, or
    // its "String" value when the ID is empty.
    QString Command(const QString& commandText);
    Message Execute(const Message& request);

    // The two halves of Execute, and raw bytes, for tests and measurements.
    void Send(const Message& request);
    void SendRaw(const QByteArray& bytes);
    Message Receive();

private:
    QByteArray ReadPart(qint64 count);

    DataBlockFilters filters_;
    int timeoutMs_;
    int connectTimeoutMs_;
    std::optional<std::chrono::steady_clock::time_point> responseDeadline_;
    int stopFd_ = -1;
    int fd_ = -1;
};
