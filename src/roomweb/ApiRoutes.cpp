#include "roomweb/ApiRoutes.h"

#include "roomweb/ConsoleApi.h"
#include "roomweb/GuestApi.h"
#include "roomweb/LiveFeeds.h"

#include "roomweb/FeedSocket.h"

ApiRoutes::ApiRoutes(GuestApi& guests, ConsoleApi& console, LiveFeeds& feeds, QObject* parent)
    : QObject(parent)
    , guests_(guests)
    , console_(console)
    , feeds_(feeds)
{
}

void ApiRoutes::Handle(const WebRequest& request, const Reply& reply)
{
    if (request.path.startsWith(u"/api/guest/"))
        guests_.Handle(request, reply);
    else if (request.path.startsWith(u"/api/console/"))
        console_.Handle(request, reply);
    else
        reply->Error(404, QStringLiteral("not-found"), QStringLiteral("No such call"));
}

void ApiRoutes::TakeFeed(std::unique_ptr<FeedSocket> socket)
{
    feeds_.Take(std::move(socket));
}
