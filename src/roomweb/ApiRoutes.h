#pragma once

#include "roomweb/HttpReply.h"
#include "roomweb/WebRequest.h"

#include <QObject>
#include <memory>

class ConsoleApi;
class GuestApi;
class LiveFeeds;
class FeedSocket;

// What the main thread serves for the HTTP servers' threads: the calls under /api/ and the live
// feeds, whose rooms, passes and sessions live on this thread. The servers hand them over
// through the queue of this object's thread.
class ApiRoutes : public QObject {
    Q_OBJECT
public:
    ApiRoutes(GuestApi& guests, ConsoleApi& console, LiveFeeds& feeds, QObject* parent = nullptr);

    void Handle(const WebRequest& request, const Reply& reply);
    // The feed has been moved to this thread; its socket stays on its server's.
    void TakeFeed(std::unique_ptr<FeedSocket> socket);

private:
    GuestApi& guests_;
    ConsoleApi& console_;
    LiveFeeds& feeds_;
};
