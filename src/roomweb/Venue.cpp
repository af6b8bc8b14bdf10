/*
 * Keeps a picture of the rooms in memory and gives it out as JSON. The room list comes from the
 * database on a timer; ApplyRooms turns it into records and links, and the links' polls and
 * command answers fill each room's Known. Signals tell listeners what changed, and the numbers of
 * viewers decide how often rooms and list are asked. Answers arrive in callbacks, when a room may
 * already be gone, so those check its id before they touch its state. Start must be called before
 * anything is polled.
 */
#include "roomweb/Venue.h"

#include "roomweb/DbRows.h"
#include "roomweb/RoomAnswers.h"
#include "roomweb/VenueDatabase.h"

// What is learned about a room beyond its database record. It is held by pointer, so a reference
// to it stays valid when the hash around it grows.
struct Venue::Known {
    RoomPoll poll;
    // False until the first poll has come in, so that a room not yet asked is not shown as down.
    bool polled = false;
    QString host;
    quint16 port = 0;
    QString noHost; // why the room cannot be reached at all
    // This and the next three are empty while unknown, which RoomStateAt passes on as null. They
    // are learned only from the answers to commands sent through Command.
    std::optional<int> volume;
    std::optional<int> key;
    std::optional<int> tempo;
    std::optional<bool> vocal;
    // The last song seen while the room answered. It is kept through failed polls, so a room that
    // comes back with the same song does not count as having changed it.
    int songId = 0;
    QString title;
    QString artist;
    // The song that title and artist belong to. They are shown only while this equals the polled
    // song, so a new song never appears under the old one's name.
    int titleOf = 0;
    QJsonArray queue;
    bool queueLoading = false;
};

namespace {

QVector<RoomRecord> RoomsOf(const DbResult& result)
{
    QVector<RoomRecord> rooms;
    for (int i = 0; i < result.rows.size(); ++i) {
        const DbRow row(result, i);
        RoomRecord room;
        room.id = row.Integer("idroom");
        room.name = row.Text("namaroom");
        room.computer = row.Text("namapc");
        room.status = row.Integer("status");
        room.players = row.Integer("players");
        room.user = row.Text("user");
        // Text of another form gives an invalid QDateTime, which RoomStateAt counts as no time
        // used.
        room.start = QDateTime::fromString(row.Text("jam"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        room.minutes = row.Integer("durasi");
        room.port = row.Integer("port");
        room.channel = row.Text("channel");
        // Ids must be positive; rows without such an id are dropped.
        if (room.id > 0)
            rooms.append(room);
    }
    return rooms;
}

QJsonValue Optional(const std::optional<int>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

Venue::Venue(VenueDatabase& database, const QString& keyText, HostFinder hosts, VenueTiming timing,
             QObject* parent)
    : QObject(parent)
    , database_(database)
    , keyText_(keyText)
    , hosts_(std::move(hosts))
    , timing_(timing)
{
    connect(&listTimer_, &QTimer::timeout, this, [this] { RefreshRooms(); });
    // Only rooms somebody is viewing have their queue read again on this timer; other queues are
    // refreshed on a song change or on request.
    connect(&queueTimer_, &QTimer::timeout, this, [this] {
        for (auto it = viewers_.cbegin(); it != viewers_.cend(); ++it) {
            if (it.value() > 0)
                RefreshQueue(it.key());
        }
    });
}

Venue::~Venue() = default;

void Venue::Start()
{
    // The list arrives later, so UpdatePolling finds no links yet and only starts the list timer.
    // ApplyRooms calls it again once there are links.
    RefreshRooms();
    UpdatePolling();
    queueTimer_.start(timing_.viewedQueueMs);
}

// Creates the entry when it is missing. Callers that act on a late answer must therefore check
// first that the room still exists, or a removed room's entry would come back.
Venue::Known& Venue::KnownOf(int id)
{
    auto& known = known_[id];
    if (!known)
        known = std::make_shared<Known>();
    return *known;
}

void Venue::RefreshRooms(std::function<void(bool, const QString&)> done)
{
    database_.Call(MakeCall(QStringLiteral("ListRoom"), {}),
                   [this, done](const VenueDbOutcome& outcome) {
                       // A failure leaves the last good list in place. On success the list is
                       // applied before `done` runs, so `done` already sees the new rooms.
                       if (outcome.ok) {
                           databaseProblem_.clear();
                           ApplyRooms(RoomsOf(outcome.result));
                       } else {
                           databaseProblem_ = outcome.problem;
                       }
                       if (done)
                           done(outcome.ok, outcome.problem);
                   });
}

void Venue::ApplyRooms(const QVector<RoomRecord>& rooms)
{
    QList<int> order;
    QSet<int> seen;
    for (const RoomRecord& room : rooms) {
        order.append(room.id);
        seen.insert(room.id);
        // Compared before the insert overwrites the old record; the insert must in turn come
        // before UpdateLink, which reads the record from rooms_.
        const bool changed = !rooms_.contains(room.id) || rooms_.value(room.id) != room;
        rooms_.insert(room.id, room);
        if (changed) {
            UpdateLink(room.id);
            emit RoomChanged(room.id);
        }
    }
    // keys() is a copy, so removing entries inside the loop is allowed.
    for (const int id : rooms_.keys()) {
        if (seen.contains(id))
            continue;
        rooms_.remove(id);
        known_.remove(id);
        // take() gives a null pointer for a room without a link, and deleting that does nothing.
        // The signal follows the removal, so a listener asking for the state gets an empty object.
        delete links_.take(id);
        emit RoomChanged(id);
    }
    order_ = order;
    loaded_ = true;
    // UpdateLink gives a new link its address but no poll interval; that is set here.
    UpdatePolling();
    emit RoomsListed();
}

// Brings the room's link in line with its record: removed when there is no usable address, left
// alone when the address is the same, otherwise created or pointed to the new one.
void Venue::UpdateLink(int id)
{
    const RoomRecord& room = rooms_[id];
    Known& known = KnownOf(id);
    QString why;
    const std::optional<QString> host = hosts_(room, &why);
    // The upper bound matters because the port is narrowed to quint16 below, where 65537 would
    // turn into 1.
    if (!host || room.port <= 0 || room.port > 65535) {
        known.noHost = host ? QStringLiteral("The room has no command port") : why;
        known.host.clear();
        delete links_.take(id);
        return;
    }
    known.noHost.clear();
    // Records also change for other reasons, such as a session starting, and those must not
    // disturb a working link.
    if (links_.contains(id) && known.host == *host && known.port == room.port)
        return;
    known.host = *host;
    known.port = quint16(room.port);
    // A reference to the slot in the hash, which operator[] creates as null for a new room, so
    // assigning the new link also stores it.
    RoomLink*& link = links_[id];
    if (!link) {
        link = new RoomLink(id, keyText_, this);
        connect(link, &RoomLink::Polled, this,
                [this, id](const RoomPoll& poll) { OnPolled(id, poll); });
    }
    link->SetAddress(known.host, known.port);
}

void Venue::UpdatePolling()
{
    const int listMs = boardViewers_ > 0 ? timing_.roomListMs : timing_.idleRoomListMs;
    // Starting a running timer begins its wait anew, so it is left alone unless the interval
    // differs; otherwise frequent calls could keep putting off the next refresh.
    if (listTimer_.interval() != listMs || !listTimer_.isActive())
        listTimer_.start(listMs);
    for (auto it = links_.cbegin(); it != links_.cend(); ++it) {
        // The room's own viewers come first, then viewers of the board, then idle. With the board
        // open and one room viewed, that room gets viewedPollMs and the rest boardPollMs.
        int interval = timing_.idlePollMs;
        if (viewers_.value(it.key()) > 0)
            interval = timing_.viewedPollMs;
        else if (boardViewers_ > 0)
            interval = timing_.boardPollMs;
        it.value()->SetPollInterval(interval);
    }
}

// The count never goes below zero, and a count of zero is removed, so viewers_ holds only rooms
// that are being viewed.
void Venue::AddViewer(int id, int delta)
{
    const int before = viewers_.value(id);
    const int after = std::max(0, before + delta);
    if (after == 0)
        viewers_.remove(id);
    else
        viewers_[id] = after;
    // Only the step between none and some changes an interval: going from 0 to 1 does, from 1 to 2
    // does not.
    if ((before == 0) != (after == 0))
        UpdatePolling();
}

void Venue::AddBoardViewer(int delta)
{
    const int before = boardViewers_;
    boardViewers_ = std::max(0, boardViewers_ + delta);
    if ((before == 0) != (boardViewers_ == 0)) {
        UpdatePolling();
        // The list may be as old as the idle interval, so the first viewer of the board causes a
        // refresh at once.
        if (boardViewers_ > 0)
            RefreshRooms();
    }
}

void Venue::OnPolled(int id, const RoomPoll& poll)
{
    if (!rooms_.contains(id))
        return;
    Known& known = KnownOf(id);
    // A failed poll says nothing about the song, so it does not clear the key, tempo and vocal
    // known so far.
    const bool songChanged = poll.answering && poll.songId != known.songId;
    // The time of last contact is left out on purpose: it moves on with successful polls and would
    // cause a signal each time though nothing else changed.
    const bool changed = !known.polled || known.poll.answering != poll.answering ||
                         known.poll.songId != poll.songId || known.poll.length != poll.length ||
                         known.poll.position != poll.position || known.poll.mic != poll.mic ||
                         known.poll.problem != poll.problem;
    known.poll = poll;
    known.polled = true;
    if (songChanged) {
        known.songId = poll.songId;
        // a new song starts at the room's own key, tempo and vocal, which no answer reports
        known.key.reset();
        known.tempo.reset();
        known.vocal.reset();
        LookUpSong(id, poll.songId);
        RefreshQueue(id);
    }
    if (changed)
        emit RoomChanged(id);
}

void Venue::LookUpSong(int id, int songId)
{
    // No song is playing, so there is nothing to look up; the old title stays stored but no longer
    // matches.
    if (songId <= 0)
        return;
    database_.Call(MakeCall(QStringLiteral("SelectLagu"), {IntegerArgument(songId)}),
                   [this, id, songId](const VenueDbOutcome& outcome) {
                       if (!outcome.ok || outcome.result.rows.isEmpty() || !known_.contains(id))
                           return;
                       Known& known = KnownOf(id);
                       const DbRow row(outcome.result, 0);
                       known.title = row.Text("judul");
                       known.artist = row.Text("artis");
                       known.titleOf = songId;
                       emit RoomChanged(id);
                   });
}

// `done` is called without a test, so it must not be empty. Without a link it runs before Command
// returns; otherwise it runs with the link's answer.
void Venue::Command(int id, const QString& command, std::function<void(const RoomExchange&)> done)
{
    RoomLink* link = links_.value(id);
    if (!link) {
        RoomExchange exchange;
        exchange.command = command;
        exchange.problem = known_.contains(id) && !KnownOf(id).noHost.isEmpty()
                               ? KnownOf(id).noHost
                               : QStringLiteral("Unknown room");
        done(exchange);
        return;
    }
    link->Send(command, [this, id, command, done](const RoomExchange& exchange) {
        // Noted before `done` runs, so a caller that reads the state there finds the effect of its
        // command included.
        if (exchange.answered && rooms_.contains(id))
            NoteAnswer(id, command, exchange.answer);
        done(exchange);
    });
}

// Works out from a command and its answer what has changed in the room, so that viewers need not
// wait for the next poll.
void Venue::NoteAnswer(int id, const QString& command, const QString& answer)
{
    Known& known = KnownOf(id);
    // The part before the first '#': "16#" gives "16".
    const QString code = command.section(u'#', 0, 0);
    bool changed = false;
    auto set = [&changed](auto& slot, auto value) {
        if (slot != value) {
            slot = value;
            changed = true;
        }
    };
    if (const auto key = ParseKeyAnswer(answer)) {
        set(known.key, key);
        // The answer carries the key but not the tempo, so the tempo is counted from the commands:
        // 15 sets 0, 16 adds one, 14 takes one off. After 15, 16, 16, 14 it stands at 1. Until a
        // 15 has given a starting point in this song it stays unknown.
        if (code == u"15")
            set(known.tempo, std::optional<int>(0));
        else if ((code == u"14" || code == u"16") && known.tempo)
            set(known.tempo, std::optional<int>(*known.tempo + (code == u"16" ? 1 : -1)));
    }
    // "99#" carries no value, so the command tells the new state: 7 turns vocal on, 8 turns it
    // off.
    if (answer == u"99#" && (code == u"7" || code == u"8"))
        set(known.vocal, std::optional<bool>(code == u"7"));
    if (const auto volume = ParseVolumeAnswer(answer))
        set(known.volume, volume);
    if (const auto mic = ParseMicAnswer(answer)) {
        // Written into the last poll, so the next one is compared with this value and signals only
        // if the room reports something else.
        known.poll.mic = *mic;
        changed = true;
    }
    if (const auto activated = ParseActivationAnswer(answer)) {
        set(known.volume, std::optional<int>(activated->volume));
        known.poll.mic = activated->mic;
        changed = true;
    }
    if (changed)
        emit RoomChanged(id);
}

// Reads the queue by the room's name, not its id. `done` may be empty; for an unknown room it is
// called at once.
void Venue::RefreshQueue(int id, std::function<void(bool, const QString&)> done)
{
    if (!rooms_.contains(id)) {
        if (done)
            done(false, QStringLiteral("Unknown room"));
        return;
    }
    database_.Call(MakeCall(QStringLiteral("ListPlayList"), {rooms_[id].name}),
                   [this, id, done](const VenueDbOutcome& outcome) {
                       // A failed read keeps the queue last known. `done` is still called when the
                       // room has gone meanwhile.
                       if (outcome.ok && known_.contains(id)) {
                           QJsonArray queue;
                           for (int i = 0; i < outcome.result.rows.size(); ++i) {
                               const DbRow row(outcome.result, i);
                               queue.append(QJsonObject{{"entry", row.Integer("idplaylist")},
                                                        {"song", row.Integer("idlagu")},
                                                        {"title", row.Text("judul")},
                                                        {"artist", row.Text("artis")}});
                           }
                           Known& known = KnownOf(id);
                           // The timer reads the same queue again and again, so only a real
                           // difference is signalled.
                           if (known.queue != queue) {
                               known.queue = queue;
                               emit QueueChanged(id);
                           }
                       }
                       if (done)
                           done(outcome.ok, outcome.problem);
                   });
}

// The pointer leads into rooms_ and holds only until the list is next applied, so callers must not
// keep it.
const RoomRecord* Venue::Room(int id) const
{
    const auto it = rooms_.constFind(id);
    return it == rooms_.cend() ? nullptr : &it.value();
}

QList<int> Venue::RoomIds() const
{
    return order_;
}

QJsonArray Venue::Queue(int id) const
{
    const auto it = known_.constFind(id);
    return it == known_.cend() ? QJsonArray() : it.value()->queue;
}

QJsonObject Venue::RoomState(int id) const
{
    return RoomStateAt(id, QDateTime::currentDateTime());
}

QJsonObject Venue::RoomStateAt(int id, const QDateTime& now) const
{
    const RoomRecord* room = Room(id);
    if (!room)
        return {};
    // Stands in for a room with a record but no Known yet, so the code below needs no special
    // case.
    static const Known nothing;
    const auto it = known_.constFind(id);
    const Known& known = it == known_.cend() ? nothing : *it.value();

    // Down means either no usable address or a last poll without an answer. It outranks the
    // session in `state`, but the session object is still given, so a running session stays
    // visible while its room is unreachable.
    const bool down = !known.noHost.isEmpty() || (known.polled && !known.poll.answering);
    QString state = QStringLiteral("standby");
    if (down)
        state = QStringLiteral("down");
    else if (room->InSession())
        state = known.poll.songId > 0 ? QStringLiteral("playing") : QStringLiteral("active");

    QJsonObject json{{"id", room->id},           {"name", room->name}, {"computer", room->computer},
                     {"channel", room->channel}, {"port", room->port}, {"state", state}};
    if (room->InSession()) {
        // Never negative, even when the start lies ahead of this machine's clock. A start at
        // 10:00:00 seen at 11:02:30 gives 3750 seconds, shown as 62 full minutes.
        const qint64 used =
            room->start.isValid() ? std::max<qint64>(0, room->start.secsTo(now)) : 0;
        json.insert("session", QJsonObject{{"user", room->user},
                                           {"start", room->start.toString(Qt::ISODate)},
                                           {"minutes", room->minutes},
                                           {"usedMinutes", qint64(used / 60)},
                                           {"usedSeconds", used}});
    } else {
        json.insert("session", QJsonValue::Null);
    }
    if (known.polled && known.poll.answering && known.poll.songId > 0) {
        // Until the look-up has answered, the song is given with its id and empty names.
        const bool named = known.titleOf == known.poll.songId;
        json.insert("song", QJsonObject{{"id", known.poll.songId},
                                        {"title", named ? known.title : QString()},
                                        {"artist", named ? known.artist : QString()},
                                        {"length", known.poll.length},
                                        {"position", known.poll.position}});
    } else {
        json.insert("song", QJsonValue::Null);
    }
    // The microphone is shown only while the room answers; volume, key, tempo and vocal below keep
    // their last known values even when it is down.
    json.insert("mic", known.polled && known.poll.answering ? QJsonValue(known.poll.mic)
                                                            : QJsonValue(QJsonValue::Null));
    json.insert("volume", Optional(known.volume));
    json.insert("key", Optional(known.key));
    json.insert("tempo", Optional(known.tempo));
    json.insert("vocal", known.vocal ? QJsonValue(*known.vocal) : QJsonValue(QJsonValue::Null));
    json.insert("lastContact", known.poll.lastContactMs > 0 ? QJsonValue(known.poll.lastContactMs)
                                                            : QJsonValue(QJsonValue::Null));
    // The missing address comes first, because the poll's problem may date from an address the
    // room no longer has.
    const QString problem = !known.noHost.isEmpty() ? known.noHost : known.poll.problem;
    json.insert("problem", down ? QJsonValue(problem) : QJsonValue(QJsonValue::Null));
    return json;
}

QJsonArray Venue::Board() const
{
    // One moment for the whole board, so that used times in different rooms can be compared.
    const QDateTime now = QDateTime::currentDateTime();
    QJsonArray board;
    for (const int id : order_)
        board.append(RoomStateAt(id, now));
    return board;
}
