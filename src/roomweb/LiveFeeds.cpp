/*
 * Keeps the open web sockets of guests and consoles and sends them what changes in the venue.
 * Take() admits a socket, sends it the present state and counts it as a viewer; Drop() takes that
 * count back when it disconnects. Changes of rooms are gathered for a short while and sent
 * together by Flush(), whereas a changed queue goes out at once. Ended passes and sessions close
 * their sockets, and the disconnect then leads to Drop().
 */
#include "roomweb/LiveFeeds.h"

#include "roomweb/CashierLogins.h"
#include "roomweb/FeedSocket.h"
#include "roomweb/GuestAccess.h"
#include "roomweb/SteadyClock.h"
#include "roomweb/Venue.h"

#include <QJsonArray>
#include <QJsonDocument>

LiveFeeds::LiveFeeds(Venue& venue, GuestAccess& guests, CashierLogins& logins, QObject* parent)
    : QObject(parent)
    , venue_(venue)
    , guests_(guests)
    , logins_(logins)
{
    flush_.setSingleShot(true);
    connect(&flush_, &QTimer::timeout, this, &LiveFeeds::Flush);
    // A running timer is not started again, so a steady stream of changes cannot put off the
    // sending. Several changes of one room in that time make one entry in the set.
    connect(&venue_, &Venue::RoomChanged, this, [this](int id) {
        changedRooms_.insert(id);
        if (!flush_.isActive())
            flush_.start(kCoalesceMs);
    });
    // Adds no room to the set, so the flush that follows reaches the consoles with a new board but
    // no guest on this account.
    connect(&venue_, &Venue::RoomsListed, this, [this] {
        if (!flush_.isActive())
            flush_.start(kCoalesceMs);
    });
    connect(&venue_, &Venue::QueueChanged, this, &LiveFeeds::SendQueue);
    connect(&guests_, &GuestAccess::Ended, this, &LiveFeeds::EndPass);
}

LiveFeeds::~LiveFeeds()
{
    // The sockets are disconnected from this object before they are deleted, so that Drop() is not
    // called during the destruction.
    const QList<FeedSocket*> sockets = feeds_.keys();
    feeds_.clear();
    for (FeedSocket* socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

std::optional<LiveFeeds::Feed> LiveFeeds::FeedFor(const QString& path, const QUrlQuery& query,
                                                  const QByteArray& session)
{
    const QString token = query.queryItemValue(QStringLiteral("token"));
    // The new socket is not in `feeds_` yet, so `>=` keeps the totals at the limits and not one
    // above.
    if (token.isEmpty() || token.size() > 128 || feeds_.size() >= kMaxFeeds ||
        FeedsOfToken(token) >= kMaxFeedsPerPass)
        return std::nullopt;
    Feed feed;
    feed.token = token;
    if (path == u"/ws/guest") {
        const GuestPass* pass = guests_.Find(token);
        if (!pass)
            return std::nullopt;
        feed.roomId = pass->roomId;
        return feed;
    }
    if (path == u"/ws/console") {
        // A console needs both the session from its cookie and the token that belongs to that
        // session; one of them alone is refused.
        CashierSession* cashier = logins_.Find(QString::fromLatin1(session), SteadyMs());
        if (!cashier || !CashierLogins::TokenMatches(*cashier, token))
            return std::nullopt;
        feed.console = true;
        feed.session = session;
        return feed;
    }
    return std::nullopt;
}

int LiveFeeds::FeedsOfToken(const QString& token) const
{
    int count = 0;
    for (const Feed& feed : feeds_)
        count += feed.token == token ? 1 : 0;
    return count;
}

void LiveFeeds::Take(std::unique_ptr<FeedSocket> owned)
{
    const QUrl& url = owned->Url();
    const std::optional<Feed> feed =
        FeedFor(url.path(), QUrlQuery(url), WebRequest::CookieOf(owned->Cookies(), kSessionCookie));
    // A refused socket is not entered in `feeds_` and is not counted as a viewer, so it has to see
    // to its own deletion. The timer is bound to the socket and lapses if the socket is deleted
    // earlier.
    if (!feed) {
        // ended when the page has answered the close, or after a few seconds without
        FeedSocket* refused = owned.release();
        refused->Close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no access"));
        connect(refused, &FeedSocket::Disconnected, refused, &QObject::deleteLater);
        QTimer::singleShot(kRefusedCloseMs, refused, &QObject::deleteLater);
        return;
    }
    FeedSocket* socket = owned.release();
    // Entered before the messages and the refresh below, so that a QueueChanged they bring about
    // finds this socket.
    feeds_.insert(socket, *feed);
    connect(socket, &FeedSocket::Disconnected, this, [this, socket] { Drop(socket); });
    if (feed->console) {
        venue_.AddBoardViewer(1);
        Send(socket, QJsonObject{{"type", "board"}, {"rooms", venue_.Board()}});
    } else {
        venue_.AddViewer(feed->roomId, 1);
        Send(socket, QJsonObject{{"type", "room"}, {"room", venue_.RoomState(feed->roomId)}});
        if (const GuestPass* pass = guests_.Find(feed->token))
            Send(socket, QJsonObject{{"type", "queue"},
                                     {"queue", QueueSeenBy(venue_.Queue(feed->roomId), *pass)}});
        venue_.RefreshQueue(feed->roomId);
    }
}

void LiveFeeds::Drop(FeedSocket* socket)
{
    const auto it = feeds_.find(socket);
    // A socket that is no longer listed is left alone, so its viewer is not subtracted twice.
    if (it == feeds_.end())
        return;
    if (it->console)
        venue_.AddBoardViewer(-1);
    else
        venue_.AddViewer(it->roomId, -1);
    feeds_.erase(it);
    // Deleted later, because this runs inside a signal of the socket itself.
    socket->deleteLater();
}

void LiveFeeds::Send(FeedSocket* socket, const QJsonObject& message)
{
    socket->Send(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void LiveFeeds::Flush()
{
    // Empties the set before sending, so that a change reported meanwhile is kept for the next
    // flush.
    const QSet<int> changed = std::exchange(changedRooms_, {});
    QHash<int, QJsonObject> states;
    std::optional<QJsonObject> board;
    // Closed after the loop: a close that led to Drop() at once would erase from `feeds_` while it
    // is being walked.
    QList<FeedSocket*> ended;
    const qint64 now = SteadyMs();
    for (auto it = feeds_.cbegin(); it != feeds_.cend(); ++it) {
        const Feed& feed = it.value();
        if (feed.console) {
            // a console that logged out, or whose session ran out, hears no more
            CashierSession* cashier = logins_.Find(QString::fromLatin1(feed.session), now);
            if (!cashier) {
                ended.append(it.key());
                continue;
            }
            // Built for the first console that needs it and shared by the others. Rooms below work
            // alike: three guests in one room cost one RoomState().
            if (!board)
                board = QJsonObject{{"type", "board"}, {"rooms", venue_.Board()}};
            Send(it.key(), *board);
        } else if (changed.contains(feed.roomId)) {
            auto state = states.find(feed.roomId);
            if (state == states.end())
                state = states.insert(
                    feed.roomId,
                    QJsonObject{{"type", "room"}, {"room", venue_.RoomState(feed.roomId)}});
            Send(it.key(), *state);
        }
    }
    for (FeedSocket* socket : ended)
        socket->Close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("logged out"));
}

void LiveFeeds::SendQueue(int roomId)
{
    // Read once for the room, then fitted to each guest, as QueueSeenBy() depends on the pass.
    const QJsonArray queue = venue_.Queue(roomId);
    for (auto it = feeds_.cbegin(); it != feeds_.cend(); ++it) {
        if (it->console || it->roomId != roomId)
            continue;
        if (const GuestPass* pass = guests_.Find(it->token))
            Send(it.key(), QJsonObject{{"type", "queue"}, {"queue", QueueSeenBy(queue, *pass)}});
    }
}

void LiveFeeds::EndPass(const QString& token)
{
    // Gathered first, for the same reason as in Flush(). One pass may have several sockets open,
    // and each is told before it is closed.
    QList<FeedSocket*> ended;
    for (auto it = feeds_.cbegin(); it != feeds_.cend(); ++it) {
        if (!it->console && it->token == token)
            ended.append(it.key());
    }
    for (FeedSocket* socket : ended) {
        Send(socket, QJsonObject{{"type", "ended"}});
        socket->Close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("access ended"));
    }
}
