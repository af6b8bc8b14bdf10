#pragma once

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ApiRoutes;
class LiveTokens;
class VenueDatabase;

// roomweb's HTTP servers: one WebServer on each of `threads` threads, each on a listening socket
// of its own on the one port, and the database sessions they share for the guests' searches. Made
// and ended from the main thread; each server is made, run and ended on its own thread.
class WebFronts {
public:
    struct Setup {
        int threads = 1;
        QString connectionString; // the catalogue's
        int searchSessions = 1;   // shared by the threads
        std::optional<QSslConfiguration> tls;
    };

    WebFronts(ApiRoutes& routes, const LiveTokens& live, const Setup& setup);
    // Ends every server and its thread; the main thread's queue is not run meanwhile.
    ~WebFronts();

    // Raises a Failure when the address or port cannot be taken. Port 0 takes a free one.
    quint16 Listen(const QHostAddress& address, quint16 port);

private:
    struct Front;

    std::unique_ptr<VenueDatabase> searches_;
    std::optional<QSslConfiguration> tls_;
    std::vector<std::unique_ptr<Front>> fronts_;
};
