#pragma once

#include "roomweb/HttpReply.h"
#include "roomweb/WebRequest.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <functional>

class GuestApi;
class ConsoleApi;
class LiveFeeds;

// The HTTP side of roomweb: the pages from the program's resources, the guests' and the
// console's JSON API under /api/, and the WebSockets of the live state under /ws/. Every answer
// is given on the main thread; handlers that wait for the database or a room answer later
// through their Reply.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    WebServer(GuestApi& guests, ConsoleApi& console, LiveFeeds& feeds, QObject* parent = nullptr);

    // Raises a Failure when the address or port cannot be taken.
    quint16 Listen(const QHostAddress& address, quint16 port);
    void UseTls(const QSslCertificate& certificate, const QSslKey& key);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void ServePage(const WebRequest& request, const Reply& reply);
    void TakeWebSockets();

    GuestApi& guests_;
    ConsoleApi& console_;
    LiveFeeds& feeds_;
    bool secure_ = false;
    bool refusedSocket_ = false;
};
