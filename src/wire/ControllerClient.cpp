#include "wire/ControllerClient.h"

#include "shared/HostLookup.h"
#include "shared/SystemFailure.h"
#include "shared/TimedConnect.h"
#include "wire/MessageFrame.h"
#include "wire/SocketIo.h"

#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

ControllerClient::ControllerClient(const QString& keyText, int timeoutMs)
    : filters_(keyText)
    , timeoutMs_(timeoutMs)
    , connectTimeoutMs_(timeoutMs)
{
}

ControllerClient::~ControllerClient()
{
    Disconnect();
}

void ControllerClient::Connect(const QString& host, quint16 port)
{
    Disconnect();
    const HostAddresses addresses(host, port, SOCK_STREAM);
    int error = 0;
    for (const addrinfo* address = addresses.First(); address && fd_ < 0;
         address = address->ai_next) {
        fd_ = ConnectWithin(address->ai_addr, address->ai_addrlen, connectTimeoutMs_, stopFd_);
        error = errno;
    }
    if (fd_ < 0)
        throw ConnectionError(error, SystemMessage(error));
    TuneConnection(fd_, timeoutMs_);
}

void ControllerClient::Disconnect()
{
    if (fd_ >= 0)
        close(fd_);
    // Makes a second call harmless: the system may have given the old number to another file by
    // then.
    fd_ = -1;
}

QString ControllerClient::Command(const QString& commandText)
{
    Message request;
    request.ID = commandText;
    const Message response = Execute(request);
    return response.ID.isEmpty() ? response.Data.ReadText(QStringLiteral("String")) : response.ID;
}

Message ControllerClient::Execute(const Message& request)
{
    Send(request);
    return Receive();
}

void ControllerClient::Send(const Message& request)
{
    SendRaw(MessageFrame::Encode(request, filters_));
}

void ControllerClient::SendRaw(const QByteArray& bytes)
{
    if (fd_ < 0)
        throw Failure(QStringLiteral("Not connected"));
    WriteAll(fd_, bytes);
}

Message ControllerClient::Receive()
{
    using MessageFrame::kMaxFrameBytes;
    const qint64 idLength = MessageFrame::DecodeLength(ReadPart(MessageFrame::kLengthBytes));
    // Tested before the range check, which would otherwise report the refusal as a bad length.
    // Nothing more is read after it.
    if (idLength == MessageFrame::kErrorAnswer)
        throw RequestRefused();
    if (idLength < 0 || idLength > kMaxFrameBytes)
        throw Failure(QStringLiteral("The response's ID length %1 is out of range").arg(idLength));
    const QByteArray id = ReadPart(idLength);
    const qint64 dataLength = MessageFrame::DecodeLength(ReadPart(MessageFrame::kLengthBytes));
    // ID and data share one limit: after an ID of 100 bytes the data may take kMaxFrameBytes -
    // 100. Checking before the read avoids waiting for bytes of an impossible length.
    if (dataLength < 0 || dataLength > kMaxFrameBytes - idLength)
        throw Failure(
            QStringLiteral("The response's data length %1 is out of range").arg(dataLength));
    // The whole response is taken off the socket before anything is decoded, so a decoding Failure
    // does not leave part of it for the next Receive.
    const QByteArray block = ReadPart(dataLength);

    Message response;
    const std::optional<QString> text = MessageFrame::DecodeId(id);
    if (!text)
        throw Failure(QStringLiteral("The response's ID is not UTF-16LE text"));
    response.ID = *text;
    response.Data = MessageFrame::DecodeDataBlock(block, filters_);
    return response;
}

QByteArray ControllerClient::ReadPart(qint64 count)
{
    if (fd_ < 0)
        throw Failure(QStringLiteral("Not connected"));
    QByteArray bytes;
    const ReadEnd end = responseDeadline_
                            ? ReadExactly(fd_, stopFd_, count, bytes, *responseDeadline_)
                            : ReadExactly(fd_, stopFd_, count, bytes, timeoutMs_);
    switch (end) {
    case ReadEnd::Complete:
        return bytes;
    case ReadEnd::TimedOut:
        throw ConnectionError(ETIMEDOUT, kReadTimedOut);
    case ReadEnd::Stopped:
        throw ConnectionError(ECANCELED, QStringLiteral("Stopped"));
    case ReadEnd::Closed:
        break;
    }
    throw ConnectionError(ECONNRESET, QStringLiteral("The room closed the connection"));
}
