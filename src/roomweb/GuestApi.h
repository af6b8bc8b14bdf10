#pragma once

#include "roomweb/GuestSearch.h"
#include "roomweb/HttpReply.h"
#include "roomweb/WebRequest.h"

#include <QJsonArray>
#include <QObject>

class GuestAccess;
class Venue;
class VenueDatabase;
struct GuestPass;

// The guests' calls under /api/guest/ (see docs/venue.md): joining a room by channel and code,
// then its state and queue, the catalogue's search, queueing and removing songs, and the
// room's controls, each sent to the room as a controller's command. A pass reaches its own
// room only, and only while that room is in session.
class GuestApi : public QObject {
    Q_OBJECT
public:
    GuestApi(Venue& venue, GuestAccess& access, VenueDatabase& database, QObject* parent = nullptr);

    void Handle(const WebRequest& request, const Reply& reply);

private:
    void Join(const WebRequest& request, const Reply& reply);
    void Room(const GuestPass& pass, const Reply& reply);
    void Catalogue(const Reply& reply);
    void AddToQueue(const GuestPass& pass, const WebRequest& request, const Reply& reply);
    void RemoveFromQueue(const GuestPass& pass, int entry, const Reply& reply);
    void Command(const GuestPass& pass, const WebRequest& request, const Reply& reply);
    void AnswerWithQueue(const QString& token, int roomId, const Reply& reply, QJsonObject body);

    Venue& venue_;
    GuestAccess& access_;
    VenueDatabase& database_;
    GuestSearch search_;
    QJsonObject catalogue_;
    qint64 catalogueReadMs_ = 0;
};
