/*
 * Lets one thread use a WebSocket that lives on another: each operation is packed with its
 * arguments by value and queued to the server's thread by OnSocketThread.
 */
#include "roomweb/FeedSocket.h"

#include "shared/QueuedCall.h"

#include <QNetworkRequest>
#include <QWebSocket>

namespace {

// pages only listen; what a page sends is not read beyond a small frame
constexpr int kLargestIncoming = 1024;

} // namespace

FeedSocket::FeedSocket(std::unique_ptr<QWebSocket> socket, QObject* server)
    : server_(server)
    , url_(socket->requestUrl())
    , cookies_(socket->request().rawHeader("Cookie"))
{
    socket->setMaxAllowedIncomingMessageSize(kLargestIncoming);
    socket->setMaxAllowedIncomingFrameSize(kLargestIncoming);
    // The server becomes the owner before the unique_ptr lets go, so the socket always has one;
    // socket_ only watches it.
    socket->setParent(server);
    socket_ = socket.release();
    connect(socket_, &QWebSocket::disconnected, this, &FeedSocket::Disconnected);
}

FeedSocket::~FeedSocket()
{
    // The work uses nothing of this object, which may be gone when it runs.
    OnSocketThread([](QWebSocket& socket) {
        socket.abort();
        socket.deleteLater();
    });
}

void FeedSocket::Send(const QString& message)
{
    OnSocketThread([message](QWebSocket& socket) { socket.sendTextMessage(message); });
}

void FeedSocket::Close(QWebSocketProtocol::CloseCode code, const QString& reason)
{
    OnSocketThread([code, reason](QWebSocket& socket) { socket.close(code, reason); });
}

template <class Work> void FeedSocket::OnSocketThread(Work work)
{
    // the server gone, its sockets went with it
    if (QObject* server = server_.data())
        QueueCall(server, [socket = socket_, work] {
            // Checked again here, as the socket may have been deleted while the work was queued.
            if (socket)
                work(*socket);
        });
}
