#pragma once

#include "roomweb/WebRequest.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <memory>

class CashierLogins;
class GuestAccess;
class FeedSocket;
class Venue;

// The live state of the open pages, one WebSocket each, from the server to the page only:
//   /ws/guest?token=T    {"type":"room","room":...} on every change of the guest's room,
//                        {"type":"queue","queue":[...]} on every change of its queue,
//                        {"type":"ended"} when the guest's access ends (then closed);
//   /ws/console?token=T  {"type":"board","rooms":[...]} on every change of any room; the
//                        console's session cookie is checked too.
// Changes are gathered for kCoalesceMs, so a burst of them costs one message per page.
class LiveFeeds : public QObject {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 100;
    static constexpr int kMaxFeeds = 4000;
    static constexpr int kMaxFeedsPerPass = 8;
    static constexpr int kRefusedCloseMs = 5000;

    LiveFeeds(Venue& venue, GuestAccess& guests, CashierLogins& logins, QObject* parent = nullptr);
    ~LiveFeeds() override;

    // Keeps an opened WebSocket as a feed when its path, its token (and a console's session
    // cookie) allow one, and closes it at once with "policy violated" otherwise.
    void Take(std::unique_ptr<FeedSocket> socket);
    int Count() const { return int(feeds_.size()); }

private:
    struct Feed {
        bool console = false;
        QString token;
        QByteArray session;
        int roomId = 0;
    };
    std::optional<Feed> FeedFor(const QString& path, const QUrlQuery& query,
                                const QByteArray& session);
    int FeedsOfToken(const QString& token) const;
    void Drop(FeedSocket* socket);
    void Flush();
    void SendQueue(int roomId);
    void EndPass(const QString& token);
    static void Send(FeedSocket* socket, const QJsonObject& message);

    Venue& venue_;
    GuestAccess& guests_;
    CashierLogins& logins_;
    QHash<FeedSocket*, Feed> feeds_;
    QSet<int> changedRooms_;
    QTimer flush_;
};
