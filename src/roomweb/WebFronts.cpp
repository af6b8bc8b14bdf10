#include "roomweb/WebFronts.h"

#include "roomweb/VenueDatabase.h"
#include "roomweb/WebServer.h"
#include "shared/Failure.h"
#include "shared/QueuedCall.h"

#include <QThread>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

struct WebFronts::Front {
    QThread thread;
    QObject* anchor = new QObject; // lives on `thread`, to run work there
    std::unique_ptr<VenueDatabase> searches;
    std::unique_ptr<WebServer> server;
};

WebFronts::WebFronts(ApiRoutes& routes, const LiveTokens& live, const Setup& setup)
{
    for (int i = 0; i < std::max(1, setup.threads); ++i) {
        auto front = std::make_unique<Front>();
        front->thread.setObjectName(QStringLiteral("roomweb-http-%1").arg(i + 1));
        front->anchor->moveToThread(&front->thread);
        front->thread.start();
        Front* made = front.get();
        QueueCall(
            made->anchor,
            [made, &routes, &live, &setup] {
                made->searches =
                    std::make_unique<VenueDatabase>(setup.connectionString, setup.searchSessions);
                made->server = std::make_unique<WebServer>(routes, live, *made->searches);
            },
            Qt::BlockingQueuedConnection);
        fronts_.push_back(std::move(front));
    }
    tls_ = setup.tls;
}

WebFronts::~WebFronts()
{
    for (const std::unique_ptr<Front>& front : fronts_) {
        Front* ending = front.get();
        QueueCall(
            ending->anchor,
            [ending] {
                ending->server.reset();
                ending->searches.reset();
                delete ending->anchor;
            },
            Qt::BlockingQueuedConnection);
        ending->thread.quit();
        ending->thread.wait();
    }
}

quint16 WebFronts::Listen(const QHostAddress& address, quint16 port)
{
    if (!listener_.listen(address, port))
        throw Failure(QStringLiteral("Cannot listen on %1 port %2: %3")
                          .arg(address.toString())
                          .arg(port)
                          .arg(listener_.errorString()));
    // the servers' threads accept; this thread never does
    listener_.pauseAccepting();
    for (const std::unique_ptr<Front>& front : fronts_) {
        const int descriptor = fcntl(int(listener_.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0)
            throw Failure(QStringLiteral("Cannot share the listening socket: %1")
                              .arg(QString::fromLocal8Bit(strerror(errno))));
        WebServer* server = front->server.get();
        std::optional<QString> problem;
        QueueCall(
            server,
            [server, descriptor, this, &problem] {
                try {
                    server->Take(descriptor, tls_);
                } catch (const Failure& failure) {
                    ::close(descriptor);
                    problem = FailureMessage(failure);
                }
            },
            Qt::BlockingQueuedConnection);
        if (problem)
            throw Failure(*problem);
    }
    return listener_.serverPort();
}
