/*
 * Sorts the requests of one HTTP thread by who answers them. Pages and the searches of live guests
 * are answered here, while other API calls and the WebSockets are queued to the thread of
 * ApiRoutes. Take must be called before requests arrive, as it attaches the listening socket and
 * settles whether they count as secure. A request crosses threads as a WebRequest copy with a
 * shared reply, a WebSocket as a FeedSocket that is moved there.
 */
#include "roomweb/WebServer.h"

#include "roomweb/ApiRoutes.h"
#include "roomweb/FeedSocket.h"
#include "roomweb/LiveTokens.h"
#include "shared/Failure.h"
#include "shared/QueuedCall.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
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
    // One name, one dot and no further slash: "/pages/app.js" becomes ":/pages/app.js", while
    // "/pages/../app.js" matches nothing.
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

WebServer::WebServer(ApiRoutes& routes, const LiveTokens& live, VenueDatabase& searches,
                     QObject* searchContext, QObject* parent)
    : QAbstractHttpServer(parent)
    , routes_(routes)
    , live_(live)
    , search_(searches, searchContext)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebServer::TakeWebSockets);
}

void WebServer::Take(qintptr listening, const std::optional<QSslConfiguration>& tls)
{
    QTcpServer* server = nullptr;
    if (tls) {
        auto* secure = new QSslServer(this);
        secure->setSslConfiguration(*tls);
        server = secure;
        // Copied into each WebRequest, so that handlers can tell HTTPS from plain HTTP.
        secure_ = true;
    } else {
        server = new QTcpServer(this);
    }
    // Once this succeeds the socket server owns the descriptor and closes it; when it fails, the
    // caller still has to, as WebFronts::Listen does on a Failure.
    if (!server->setSocketDescriptor(listening))
        throw Failure(
            QStringLiteral("Cannot serve the listening socket: %1").arg(server->errorString()));
    bind(server);
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // A full copy, because the API call queued below runs on another thread, possibly after this
    // request is gone.
    const WebRequest web = WebRequest::From(request, secure_);
    // A WebSocket of the live state is taken over when this returns true; the main thread then
    // keeps it or closes it at once, as the page's access allows.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return web.method == QHttpServerRequest::Method::Get &&
               (web.path == u"/ws/guest" || web.path == u"/ws/console");
    auto reply = std::make_shared<HttpReply>(makeResponder(request, socket), socket, this);
    // Only a token that live_ holds gets its search answered on this thread; a search with another
    // token, or none, falls through to ApiRoutes like the other API calls.
    if (web.path == u"/api/guest/search" && web.method == QHttpServerRequest::Method::Get &&
        live_.Contains(web.GuestToken()))
        search_.Handle(web, reply);
    else if (web.path.startsWith(u"/api/"))
        QueueCall(&routes_, [routes = &routes_, web, reply] { routes->Handle(web, reply); });
    else
        ServePage(web, reply);
    return true;
}

// Qt calls this for an ordinary request that handleRequest declined; only its WebSocket branch can
// return false.
void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    HttpReply(makeResponder(request, socket), socket, this)
        .Error(404, QStringLiteral("not-found"), QStringLiteral("Not found"));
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
    // A path that names no page and a resource that is not there give the same 404.
    if (resource.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        reply->Content(404, "Not found\n", "text/plain; charset=utf-8");
        return;
    }
    // With "no-cache" a browser may keep the page but must ask again before using it, so a new
    // release's pages show up at once.
    reply->Content(200, file.readAll(), MimeType(resource), {{"Cache-Control", "no-cache"}});
}

void WebServer::TakeWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            continue;
        auto feed = std::make_unique<FeedSocket>(std::move(socket), this);
        // Must happen here, on the thread the feed lives in, and before the call is queued, so
        // that the receiver finds it already on its own thread.
        feed->moveToThread(routes_.thread());
        // shared, so that a feed the main thread never takes (roomweb ending) is still freed
        auto moved = std::make_shared<std::unique_ptr<FeedSocket>>(std::move(feed));
        QueueCall(&routes_, [routes = &routes_, moved] { routes->TakeFeed(std::move(*moved)); });
    }
}
