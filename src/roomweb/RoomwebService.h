#pragma once

#include "roomweb/WebSettings.h"

#include <QObject>
#include <memory>

class ActionLog;
class ApiRoutes;
class CashierLogins;
class ConsoleApi;
class GuestAccess;
class GuestApi;
class LiveFeeds;
class Venue;
class VenueDatabase;
class WebFronts;

// roomweb as one object: the database's threads, the rooms, the guests' passes, the cashiers'
// sessions, the API, the live feeds and the HTTP servers' threads, made in that order from the
// settings and ended in the opposite one.
class RoomwebService : public QObject {
    Q_OBJECT
public:
    // Raises a Failure when the settings have a problem, a file cannot be read or the port
    // cannot be taken.
    explicit RoomwebService(const WebSettings& settings, QObject* parent = nullptr);
    ~RoomwebService() override;

    quint16 Port() const { return port_; }

private:
    std::unique_ptr<ActionLog> log_;
    std::unique_ptr<VenueDatabase> database_;
    std::unique_ptr<Venue> venue_;
    std::unique_ptr<GuestAccess> guests_;
    std::unique_ptr<CashierLogins> logins_;
    std::unique_ptr<GuestApi> guestApi_;
    std::unique_ptr<ConsoleApi> consoleApi_;
    std::unique_ptr<LiveFeeds> feeds_;
    std::unique_ptr<ApiRoutes> routes_;
    std::unique_ptr<WebFronts> servers_;
    quint16 port_ = 0;
};
