#pragma once

#include "roomweb/HttpReply.h"
#include "roomweb/WebRequest.h"

#include "roomweb/GuestSearch.h"

#include <QAbstractHttpServer>
#include <QSslConfiguration>
#include <optional>

class ApiRoutes;
class LiveTokens;

// One of roomweb's HTTP servers. Each runs on a thread of its own and takes connections from
// the one listening socket that all share, so that reading requests and writing answers spread
// over the cores. It serves the pages from the program's resources and a live guest's search
// (the call that every key a guest types makes) itself; every other call under /api/ and every
// WebSocket of the live state under /ws/ goes to the main thread's ApiRoutes, which owns the
// rooms, the passes and the sessions, and answers from there.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // The searches' outcomes come back to `searchContext`, an object of this server's thread
    // that outlives `searches`.
    WebServer(ApiRoutes& routes, const LiveTokens& live, VenueDatabase& searches,
              QObject* searchContext, QObject* parent = nullptr);

    // Serves the connections of a listening socket; the descriptor becomes this server's.
    void Take(qintptr listening, const std::optional<QSslConfiguration>& tls);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void ServePage(const WebRequest& request, const Reply& reply);
    void TakeWebSockets();

    ApiRoutes& routes_;
    const LiveTokens& live_;
    GuestSearch search_;
    bool secure_ = false;
};
