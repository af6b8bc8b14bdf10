#include "roomweb/WebServer.h"

#include "roomweb/ConsoleApi.h"
#include "roomweb/GuestApi.h"
#include "roomweb/LiveFeeds.h"
#include "shared/Failure.h"

#include <QFile>
#include <QRegularExpression>
#include <QWebSocket>

namespace {

QByteArray MimeType(const QString& name)
{
    if (name.endsWith(u".html"))
        return "text/html; charset=utf-8";
    if (name.endsWith(u".js"))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(u".css"))
        return "text/css; charset=utf-8";
    if (name.endsWith(u".svg"))
        return "image/svg+xml";
    if (name.endsWith(u".png"))
        return "image/png";
    return "application/octet-stream";
}

// The resource a path names: the guest page for "/" and a room's "/r/<channel>", the console
// for "/console", a file of the pages for "/pages/<name>"; nothing else.
QString PageResource(const QString& path)
{
    static const QRegularExpression roomPath(QStringLiteral("^/r/[A-Za-z0-9_.-]{1,20}$"));
    static const QRegularExpression filePath(
        QStringLiteral("^/pages/[A-Za-z0-9_-]+\\.[a-z]{2,4}$"));
    if (path == u"/" || roomPath.match(path).hasMatch())
        return QStringLiteral(":/pages/guest.html");
    if (path == u"/console")
        return QStringLiteral(":/pages/console.html");
    if (filePath.match(path).hasMatch())
        return u':' + path;
    return QString();
}

} // namespace

WebServer::WebServer(GuestApi& guests, ConsoleApi& console, LiveFeeds& feeds, QObject* parent)
    : QAbstractHttpServer(parent)
    , guests_(guests)
    , console_(console)
    , feeds_(feeds)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebServer::TakeWebSockets);
}

quint16 WebServer::Listen(const QHostAddress& address, quint16 port)
{
    const quint16 taken = listen(address, port);
    if (taken == 0)
        throw Failure(QStringLiteral("Cannot listen on %1 port %2: the address is in use or not "
                                     "this machine's")
                          .arg(address.toString())
                          .arg(port));
    return taken;
}

void WebServer::UseTls(const QSslCertificate& certificate, const QSslKey& key)
{
    sslSetup(certificate, key);
    secure_ = true;
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const WebRequest web = WebRequest::From(request, secure_);
    // A WebSocket is taken over by the server when this returns true; one that is not allowed
    // is refused in missingHandler.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        refusedSocket_ = !feeds_.Admits(web);
        return !refusedSocket_;
    }
    auto reply = std::make_shared<HttpReply>(makeResponder(request, socket), socket);
    if (web.path.startsWith(u"/api/guest/"))
        guests_.Handle(web, reply);
    else if (web.path.startsWith(u"/api/console/"))
        console_.Handle(web, reply);
    else if (web.path.startsWith(u"/api/"))
        reply->Error(404, QStringLiteral("not-found"), QStringLiteral("No such call"));
    else
        ServePage(web, reply);
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    HttpReply reply(makeResponder(request, socket), socket);
    if (refusedSocket_)
        reply.Error(401, QStringLiteral("no-access"),
                    QStringLiteral("The live state needs access"));
    else
        reply.Error(404, QStringLiteral("not-found"), QStringLiteral("Not found"));
    refusedSocket_ = false;
}

void WebServer::ServePage(const WebRequest& request, const Reply& reply)
{
    if (request.method != QHttpServerRequest::Method::Get &&
        request.method != QHttpServerRequest::Method::Head) {
        reply->Error(405, QStringLiteral("method"), QStringLiteral("Pages are only read"));
        return;
    }
    const QString resource = PageResource(request.path);
    QFile file(resource);
    if (resource.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        reply->Content(404, "Not found\n", "text/plain; charset=utf-8");
        return;
    }
    reply->Content(200, file.readAll(), MimeType(resource), {{"Cache-Control", "no-cache"}});
}

void WebServer::TakeWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (socket)
            feeds_.Take(std::move(socket));
    }
}
