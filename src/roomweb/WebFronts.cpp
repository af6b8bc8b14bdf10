/*
 * Starts the HTTP threads, each with an event loop, an anchor object and a WebServer, and gives
 * each server a listening descriptor of its own. Work on a server is sent to its thread as a
 * blocking queued call, so the caller waits for each step and the lambdas may refer to its locals.
 * Ending goes in stages over all fronts: the servers, the shared searches, then the anchors and
 * threads.
 */
#include "roomweb/WebFronts.h"

#include "roomweb/ListeningSockets.h"
#include "roomweb/VenueDatabase.h"
#include "roomweb/WebServer.h"
#include "shared/Failure.h"
#include "shared/QueuedCall.h"

#include <QThread>
#include <unistd.h>

struct WebFronts::Front {
    QThread thread;
    // lives on `thread` until it ends: runs work there, and the searches' outcomes come to it
    QObject* anchor = new QObject;
    std::unique_ptr<WebServer> server;
};

WebFronts::WebFronts(ApiRoutes& routes, const LiveTokens& live, const Setup& setup)
    : searches_(std::make_unique<VenueDatabase>(setup.connectionString, setup.searchSessions))
    , tls_(setup.tls)
{
    for (int i = 0; i < std::max(1, setup.threads); ++i) {
        auto front = std::make_unique<Front>();
        front->thread.setObjectName(QStringLiteral("roomweb-http-%1").arg(i + 1));
        // Moved by the thread that made it, as Qt requires of an object that changes threads.
        front->anchor->moveToThread(&front->thread);
        front->thread.start();
        Front* made = front.get();
        QueueCall(
            made->anchor,
            [this, made, &routes, &live] {
                made->server = std::make_unique<WebServer>(routes, live, *searches_, made->anchor);
            },
            Qt::BlockingQueuedConnection);
        fronts_.push_back(std::move(front));
    }
}

WebFronts::~WebFronts()
{
    // No request first, then no search in flight, then no thread.
    for (const std::unique_ptr<Front>& front : fronts_) {
        Front* ending = front.get();
        QueueCall(
            ending->anchor, [ending] { ending->server.reset(); }, Qt::BlockingQueuedConnection);
    }
    // Joins the search threads while the anchors they deliver to still exist; the servers, which
    // were given a reference to the searches, are gone by now.
    searches_.reset();
    for (const std::unique_ptr<Front>& front : fronts_) {
        Front* ending = front.get();
        QueueCall(
            ending->anchor, [ending] { delete ending->anchor; }, Qt::BlockingQueuedConnection);
        ending->thread.quit();
        ending->thread.wait();
    }
}

quint16 WebFronts::Listen(const QHostAddress& address, quint16 port)
{
    const ListeningSockets sockets = ListenOnSharedPort(address, port, int(fronts_.size()));
    std::optional<QString> problem;
    for (std::size_t i = 0; i < fronts_.size(); ++i) {
        WebServer* server = fronts_[i]->server.get();
        const int descriptor = sockets.descriptors[i];
        QueueCall(
            server,
            [server, descriptor, this, &problem] {
                // After a first failure the remaining descriptors are closed untaken. `problem`
                // needs no lock, because the calls block and so run one after another.
                if (problem) {
                    ::close(descriptor);
                    return;
                }
                try {
                    server->Take(descriptor, tls_);
                } catch (const Failure& failure) {
                    ::close(descriptor);
                    problem = FailureMessage(failure);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    if (problem)
        throw Failure(*problem);
    return sockets.port;
}
