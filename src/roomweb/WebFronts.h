#pragma once

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <memory>
#include <optional>
#include <vector>

class ApiRoutes;
class LiveTokens;

// roomweb's HTTP servers: one WebServer on each of `threads` threads, all serving one listening
// socket, each with database sessions of its own for the guests' searches. Made and ended from
// the main thread; each server is made, run and ended on its own thread.
class WebFronts {
public:
    struct Setup {
        int threads = 1;
        QString connectionString; // the catalogue's
        int searchSessions = 2;   // each thread's
        std::optional<QSslConfiguration> tls;
    };

    WebFronts(ApiRoutes& routes, const LiveTokens& live, const Setup& setup);
    // Ends every server and its thread; the main thread's queue is not run meanwhile.
    ~WebFronts();

    // Raises a Failure when the address or port cannot be taken. Port 0 takes a free one.
    quint16 Listen(const QHostAddress& address, quint16 port);

private:
    struct Front;

    std::optional<QSslConfiguration> tls_;
    QTcpServer listener_; // holds the socket; the servers' threads accept from it
    std::vector<std::unique_ptr<Front>> fronts_;
};
