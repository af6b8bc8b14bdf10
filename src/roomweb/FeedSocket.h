#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocketProtocol>
#include <memory>

class QWebSocket;

// A live feed's WebSocket as the main thread holds it. The socket itself stays on the thread of
// the HTTP server that opened it (a socket cannot change threads once Qt serves it), as a child
// of that server, which it ends with; everything done to it is done there, in the order asked.
class FeedSocket : public QObject {
    Q_OBJECT
public:
    // On the server's thread, which the socket lives on. Then moved to the thread that keeps it.
    FeedSocket(std::unique_ptr<QWebSocket> socket, QObject* server);
    // Ends the socket too, on its thread.
    ~FeedSocket() override;

    // As the page asked for it, read when it opened.
    const QUrl& Url() const { return url_; }
    const QByteArray& Cookies() const { return cookies_; }

    void Send(const QString& message);
    void Close(QWebSocketProtocol::CloseCode code, const QString& reason = QString());

signals:
    // The page went, or the socket closed.
    void Disconnected();

private:
    template <class Work> void OnSocketThread(Work work);

    QPointer<QObject> server_;
    QPointer<QWebSocket> socket_;
    QUrl url_;
    QByteArray cookies_;
};
