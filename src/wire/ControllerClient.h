#pragma once

#include "shared/Failure.h"
#include "wire/DataBlockFilters.h"
#include "wire/Message.h"

#include <QByteArray>
#include <QString>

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
// a response that does not decode) raises a Failure with the system's or the protocol's message,
// and the -1 answer raises RequestRefused.
class ControllerClient {
public:
    // timeoutMs bounds connecting and each wait for bytes of a response.
    explicit ControllerClient(const QString& keyText, int timeoutMs = 30000);
    ~ControllerClient();
    ControllerClient(const ControllerClient&) = delete;
    ControllerClient& operator=(const ControllerClient&) = delete;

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
    int fd_ = -1;
};
