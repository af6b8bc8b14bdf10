#pragma once

#include "roomweb/RoomLink.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class VenueDatabase;

// A room as the venue's database records it (ListRoom).
struct RoomRecord {
    int id = 0;
    QString name;
    QString computer;
    int status = 0;
    int players = 0;
    QString user;
    QDateTime start;
    int minutes = 0;
    int port = 0;
    QString channel;

    bool InSession() const { return status == 1 && players == 1; }
    bool operator==(const RoomRecord&) const = default;
};

// How often the rooms are asked. A room that a page views is polled fastest; every room while
// a console shows the board; every room slowly otherwise, so that a page that opens finds a
// recent state.
struct VenueTiming {
    int viewedPollMs = 1000;
    int boardPollMs = 2000;
    int idlePollMs = 10000;
    int roomListMs = 3000;      // the database's room records, while a console is open
    int idleRoomListMs = 10000; // otherwise
    int viewedQueueMs = 5000;   // a viewed room's queue, which the room takes entries from
};

// Every room of the venue: its record from the database, the one controller connection that
// roomweb keeps to it, and what its answers told: the song, the levels, the key. All of it lives
// on the main thread; a change of what a page shows of a room raises RoomChanged, a change of
// its queue QueueChanged.
class Venue : public QObject {
    Q_OBJECT
public:
    // Where a room's player is reached; no host: the reason in *why.
    using HostFinder = std::function<std::optional<QString>(const RoomRecord&, QString* why)>;

    Venue(VenueDatabase& database, const QString& keyText, HostFinder hosts, VenueTiming timing,
          QObject* parent = nullptr);
    ~Venue() override;

    void Start();
    // Reads the rooms' records again now; done(true) once they are in.
    void RefreshRooms(std::function<void(bool ok, const QString& problem)> done = {});
    bool Loaded() const { return loaded_; }
    QString DatabaseProblem() const { return databaseProblem_; }

    const RoomRecord* Room(int id) const;
    QList<int> RoomIds() const;
    QJsonObject RoomState(int id) const;
    QJsonArray Board() const;

    // Sends a command to the room and notes what its answer says of the room's state. A room
    // without a host answers at once with the reason.
    void Command(int id, const QString& command, std::function<void(const RoomExchange&)> done);

    // The room's queue, head first: {entry, song, title, artist}.
    QJsonArray Queue(int id) const;
    void RefreshQueue(int id, std::function<void(bool ok, const QString& problem)> done = {});

    // Pages that view one room, or the board; they set how often the rooms are polled.
    void AddViewer(int id, int delta);
    void AddBoardViewer(int delta);

signals:
    void RoomChanged(int id);
    void QueueChanged(int id);
    void RoomsListed();

private:
    struct Known; // what the answers told of one room
    void ApplyRooms(const QVector<RoomRecord>& rooms);
    void UpdateLink(int id);
    void UpdatePolling();
    void OnPolled(int id, const RoomPoll& poll);
    void NoteAnswer(int id, const QString& command, const QString& answer);
    void LookUpSong(int id, int songId);
    Known& KnownOf(int id);
    // The state as of `now`, which a board reads once for all its rooms.
    QJsonObject RoomStateAt(int id, const QDateTime& now) const;

    VenueDatabase& database_;
    QString keyText_;
    HostFinder hosts_;
    VenueTiming timing_;
    QHash<int, RoomRecord> rooms_;
    QList<int> order_;
    QHash<int, std::shared_ptr<Known>> known_;
    QHash<int, RoomLink*> links_;
    QHash<int, int> viewers_;
    int boardViewers_ = 0;
    bool loaded_ = false;
    bool listing_ = false;
    QString databaseProblem_;
    QTimer listTimer_;
    QTimer queueTimer_;
};
