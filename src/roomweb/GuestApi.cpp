/*
 * Answers a guest's calls by checking the pass and the room's session first, then choosing a
 * handler by path and method. Input is checked before anything goes to the database or the room,
 * and most answers are given later, in the callback that brings the outcome. A pass can end in
 * between, so callbacks carry its token and room id and look the pass up again. A change of the
 * queue goes to the database first, then the room is told to read its queue again, and the answer
 * carries the refreshed queue. The entry ids kept in a pass decide which songs its guest may
 * remove.
 */
#include "roomweb/GuestApi.h"

#include "roomweb/DbReplies.h"
#include "roomweb/DbRows.h"
#include "roomweb/GuestAccess.h"
#include "roomweb/InputFields.h"
#include "roomweb/SteadyClock.h"
#include "roomweb/Venue.h"
#include "roomweb/VenueDatabase.h"

#include <QRegularExpression>

namespace {

using Method = QHttpServerRequest::Method;

// The age is compared with `<`: a catalogue read 59,999 ms ago is answered from memory, one read
// 60,000 ms ago is read again.
constexpr qint64 kCatalogueKeptMs = 60 * 1000;

// The controller's command of a guest's action, or nothing for an action that is not one.
// `value` has been checked against the action's range before.
struct ActionForm {
    const char* name;
    const char* command; // the value follows where it takes one
    int min = 0;
    int max = -1; // < min: the action takes no value
};

// Rows with just a name and a command keep the default range 0 to -1 and so take no value. With a
// range, the checked value is appended: "volume" with 40 becomes "27#40". "resume" has no range
// either, but Command() appends a song id to it itself.
constexpr ActionForm kActions[] = {
    {"pause", "3#"},           {"resume", "1#"},
    {"next", "2#a"},           {"replay", "4#"},
    {"vocal-on", "7#"},        {"vocal-off", "8#"},
    {"key-down", "11#"},       {"key-normal", "12#"},
    {"key-up", "13#"},         {"tempo-down", "14#"},
    {"tempo-normal", "15#"},   {"tempo-up", "16#"},
    {"volume", "27#", 0, 100}, {"mic", "31#", 0, 100},
    {"effect", "30#", 1, 5},   {"sing-now", "37#", 1, 2147483647},
};

// Matches the whole name, case included, so "Pause" finds nothing. The pointer leads into the
// constant table and stays valid; null means an unknown action.
const ActionForm* FindAction(const QString& name)
{
    for (const ActionForm& form : kActions) {
        if (name == QLatin1String(form.name))
            return &form;
    }
    return nullptr;
}

} // namespace

// The three references are used again in later callbacks, so what they refer to must outlive this
// object.
GuestApi::GuestApi(Venue& venue, GuestAccess& access, VenueDatabase& database, QObject* parent)
    : QObject(parent)
    , venue_(venue)
    , access_(access)
    , database_(database)
    , search_(database)
{
}

void GuestApi::Handle(const WebRequest& request, const Reply& reply)
{
    // Cuts by length without comparing the prefix, so the caller must pass on only paths that
    // begin with it. "/api/guest/queue/12" leaves "queue/12".
    const QString call = request.path.mid(QStringLiteral("/api/guest/").size());
    // Joining comes before the pass is looked up, because a guest who joins has none yet.
    if (call == u"join") {
        if (request.method != Method::Post)
            reply->Error(405, QStringLiteral("method"), QStringLiteral("Join with POST"));
        else
            Join(request, reply);
        return;
    }
    const GuestPass* pass = access_.Find(request.GuestToken());
    if (!pass) {
        reply->Error(401, QStringLiteral("no-access"),
                     QStringLiteral("Join the room with its channel and code"));
        return;
    }
    const RoomRecord* room = venue_.Room(pass->roomId);
    // Must come before the test of the room: until the rooms are read, a missing room says nothing
    // about its session, and the test below would end a good pass.
    if (!venue_.Loaded()) {
        reply->Error(503, QStringLiteral("database"),
                     QStringLiteral("The rooms are not read from the venue's database yet"));
        return;
    }
    // Once the rooms are loaded, a room that is not among them is treated like one whose session
    // is over.
    if (!room || !room->InSession()) {
        // the room went back to standby: its code changes, and this pass with it
        access_.End(pass->token);
        reply->Error(401, QStringLiteral("no-access"),
                     QStringLiteral("The room's session has ended"));
        return;
    }
    // Ten digits can exceed an int: toInt() turns 9999999999 into 0, which then goes through the
    // same ownership check as another id.
    static const QRegularExpression entryCall(QStringLiteral("^queue/([0-9]{1,10})$"));
    const auto entry = entryCall.match(call);
    // A known path with the wrong method matches no branch and ends in the 404; "join" alone
    // answers 405.
    if (call == u"room" && request.method == Method::Get)
        Room(*pass, reply);
    else if (call == u"catalogue" && request.method == Method::Get)
        Catalogue(reply);
    else if (call == u"search" && request.method == Method::Get)
        search_.Handle(request, reply);
    else if (call == u"queue" && request.method == Method::Post)
        AddToQueue(*pass, request, reply);
    else if (entry.hasMatch() && request.method == Method::Delete)
        RemoveFromQueue(*pass, entry.captured(1).toInt(), reply);
    else if (call == u"command" && request.method == Method::Post)
        Command(*pass, request, reply);
    else
        reply->Error(404, QStringLiteral("not-found"), QStringLiteral("No such call"));
}

void GuestApi::Join(const WebRequest& request, const Reply& reply)
{
    InputFields fields = InputFields::FromBody(request.body);
    const QString channel = fields.Text("channel", 20);
    const QString code = fields.Text("code", 6);
    // Both fields are read before this test; if both are wrong, the guest is told of the channel,
    // the first problem noted.
    if (!fields.Ok()) {
        reply->Error(400, QStringLiteral("bad-input"), fields.Problem());
        return;
    }
    access_.Join(
        channel, code, request.address, [this, reply](const GuestAccess::JoinOutcome& outcome) {
            using Kind = GuestAccess::JoinOutcome::Kind;
            switch (outcome.kind) {
            case Kind::Joined: {
                // Built before the refresh starts, since its callback may run when `outcome` and
                // the pass it points to are gone. The refresh's own result is ignored: the guest
                // has joined either way and gets the token.
                const QJsonObject body{{"token", outcome.pass->token},
                                       {"room", QJsonObject{{"id", outcome.pass->roomId},
                                                            {"name", outcome.roomName},
                                                            {"channel", outcome.pass->channel}}}};
                // the rooms' records as of now, so that a session opened a moment ago
                // elsewhere counts for the guest's first call
                venue_.RefreshRooms(
                    [reply, body](bool, const QString&) { reply->Json(200, body); });
                return;
            }
            case Kind::BadInput:
                reply->Error(400, QStringLiteral("bad-input"), outcome.problem);
                return;
            case Kind::WrongCode:
                reply->Error(403, QStringLiteral("wrong-code"), outcome.problem);
                return;
            case Kind::TooManyTries: {
                // Rounds up to whole seconds, so that the guest is not told to come back too
                // early: 1,500 ms gives 2,499 / 1,000 = 2, and 1 ms gives 1.
                const qint64 seconds = (outcome.retryAfterMs + 999) / 1000;
                QJsonObject body{{"error", "too-many-tries"},
                                 {"message", outcome.problem},
                                 {"retryAfter", seconds}};
                reply->Json(429, body, {{"Retry-After", QByteArray::number(seconds)}});
                return;
            }
            case Kind::NoDatabase:
                reply->Error(503, QStringLiteral("database"),
                             QStringLiteral("The venue's database does not answer"));
                return;
            }
        });
}

// Adds the queue to `body` once the venue has refreshed it, and answers 200 even if the refresh
// failed, then with the queue the venue holds. If the pass ended meanwhile, the answer goes out
// without "queue".
void GuestApi::AnswerWithQueue(const QString& token, int roomId, const Reply& reply,
                               QJsonObject body)
{
    // The lambda is mutable because it inserts into its own captured copy of `body`.
    venue_.RefreshQueue(roomId, [this, token, roomId, reply, body](bool, const QString&) mutable {
        if (const GuestPass* pass = access_.Find(token))
            body.insert("queue", QueueSeenBy(venue_.Queue(roomId), *pass));
        reply->Json(200, body);
    });
}

void GuestApi::Room(const GuestPass& pass, const Reply& reply)
{
    // The room's state is taken now, the queue only after its refresh, so the two can be of
    // slightly different moments.
    AnswerWithQueue(pass.token, pass.roomId, reply,
                    QJsonObject{{"room", venue_.RoomState(pass.roomId)}});
}

void GuestApi::Catalogue(const Reply& reply)
{
    const qint64 now = SteadyMs();
    // An empty object means that no catalogue was read yet; the time alone cannot tell, as it
    // starts at 0.
    if (!catalogue_.isEmpty() && now - catalogueReadMs_ < kCatalogueKeptMs) {
        reply->Json(200, catalogue_);
        return;
    }
    // Both lists have their names in the column "nama" and differ in the id column alone. The
    // lambda captures nothing, so the callbacks below can hold copies of it.
    auto read = [](const DbResult& result, const char* idColumn) {
        QJsonArray list;
        for (int i = 0; i < result.rows.size(); ++i) {
            const DbRow row(result, i);
            list.append(QJsonObject{{"id", row.Integer(idColumn)}, {"name", row.Text("nama")}});
        }
        return list;
    };
    database_.Call(MakeCall(QStringLiteral("ListGolongan"), {}), [this, reply, read](
                                                                     const VenueDbOutcome& groups) {
        if (!groups.ok) {
            ReplyDatabaseFailure(reply, groups);
            return;
        }
        // Starts when the groups have arrived. They are captured by copy, because the reference to
        // the first outcome is good only during its own callback.
        database_.Call(MakeCall(QStringLiteral("ListKategori"), {}),
                       [this, reply, read, groups](const VenueDbOutcome& categories) {
                           if (!categories.ok) {
                               ReplyDatabaseFailure(reply, categories);
                               return;
                           }
                           // Stored only when both lists were read, so a failure of either call
                           // leaves no half-filled catalogue behind.
                           catalogue_ =
                               QJsonObject{{"groups", read(groups.result, "idgolongan")},
                                           {"categories", read(categories.result, "idkategori")}};
                           // Takes the time anew instead of using `now`, so that the wait for the
                           // database does not shorten the time the catalogue is kept.
                           catalogueReadMs_ = SteadyMs();
                           reply->Json(200, catalogue_);
                       });
    });
}

void GuestApi::AddToQueue(const GuestPass& pass, const WebRequest& request, const Reply& reply)
{
    InputFields fields = InputFields::FromBody(request.body);
    const int song = fields.Integer("song", 1, 2147483647);
    if (!fields.Ok()) {
        reply->Error(400, QStringLiteral("bad-input"), fields.Problem());
        return;
    }
    // Copied because `pass` is a reference to a record that may have ended by the time the
    // database answers.
    const QString token = pass.token;
    const int roomId = pass.roomId;
    database_.Call(MakeCall(QStringLiteral("AddLaguPlaylist"),
                            {IntegerArgument(roomId), IntegerArgument(song)}),
                   [this, token, roomId, reply](const VenueDbOutcome& outcome) {
                       // The new entry's id is read from the first row, so a result without rows
                       // is answered as a failure too.
                       if (!outcome.ok || outcome.result.rows.isEmpty()) {
                           ReplyDatabaseFailure(reply, outcome);
                           return;
                       }
                       const int entry = DbRow(outcome.result, 0).Integer("idplaylist");
                       // This id is what later lets RemoveFromQueue() accept the entry. If the
                       // pass has ended, the song stays queued but no pass records it.
                       if (GuestPass* pass = access_.Find(token))
                           pass->entries.insert(entry);
                       // the room shows its queue from the database: it reads it again
                       venue_.Command(roomId, QStringLiteral("19#"), [](const RoomExchange&) {});
                       AnswerWithQueue(token, roomId, reply, QJsonObject{{"entry", entry}});
                   });
}

void GuestApi::RemoveFromQueue(const GuestPass& pass, int entry, const Reply& reply)
{
    // Decided from the pass alone, before the database is asked: an entry added under another pass
    // and an id that does not exist get the same 403.
    if (!pass.entries.contains(entry)) {
        reply->Error(403, QStringLiteral("not-yours"),
                     QStringLiteral("Only the guest who added a song may remove it"));
        return;
    }
    const QString token = pass.token;
    const int roomId = pass.roomId;
    database_.Call(MakeCall(QStringLiteral("DeleteLaguPlaylist"),
                            {IntegerArgument(roomId), IntegerArgument(entry)}),
                   [this, token, roomId, entry, reply](const VenueDbOutcome& outcome) {
                       if (!outcome.ok) {
                           ReplyDatabaseFailure(reply, outcome);
                           return;
                       }
                       // Forgotten only after the database has deleted it, so that after a failure
                       // the guest can try again.
                       if (GuestPass* pass = access_.Find(token))
                           pass->entries.remove(entry);
                       // The room is told as after adding a song. Its answer is not awaited: the
                       // reply depends on the queue's refresh alone.
                       venue_.Command(roomId, QStringLiteral("19#"), [](const RoomExchange&) {});
                       AnswerWithQueue(token, roomId, reply, QJsonObject{});
                   });
}

void GuestApi::Command(const GuestPass& pass, const WebRequest& request, const Reply& reply)
{
    InputFields fields = InputFields::FromBody(request.body);
    const QString action = fields.Text("action", 20);
    // If the action itself could not be read, `form` stays null and the field's own problem is
    // reported further down, not an unknown action.
    const ActionForm* form = fields.Ok() ? FindAction(action) : nullptr;
    if (fields.Ok() && !form) {
        reply->Error(400, QStringLiteral("bad-input"),
                     QStringLiteral("Unknown action \"%1\"").arg(action));
        return;
    }
    QString command = form ? QString::fromLatin1(form->command) : QString();
    // Only actions with a range reach this: "mic" with 55 gives "31#55", while "pause" skips it
    // and stays "3#".
    if (form && form->max >= form->min)
        command += QString::number(fields.Integer("value", form->min, form->max));
    // Has to stand before anything is sent: Integer() returns the minimum on a problem, so
    // "volume" without a value has by now become "27#0".
    if (!fields.Ok()) {
        reply->Error(400, QStringLiteral("bad-input"), fields.Problem());
        return;
    }
    if (action == u"resume") {
        // "1#" resumes a paused song and plays another otherwise: it names the song playing
        const QJsonValue song = venue_.RoomState(pass.roomId).value("song");
        // Without a song there is no id to append, and a bare "1#" would not mean resuming. With
        // song 512 the command becomes "1#512".
        if (!song.isObject()) {
            reply->Error(409, QStringLiteral("nothing-to-resume"),
                         QStringLiteral("No song is loaded in the room"));
            return;
        }
        command += QString::number(song.toObject().value("id").toInt());
    }
    const int roomId = pass.roomId;
    venue_.Command(roomId, command, [this, roomId, reply](const RoomExchange& exchange) {
        // The 504 names the command as well, so the page can show what was sent without an answer.
        if (!exchange.answered) {
            reply->Json(504, QJsonObject{{"error", "room-not-answering"},
                                         {"message", exchange.problem},
                                         {"sent", exchange.command}});
            return;
        }
        // The state is read here, after the exchange, and not when the request came in.
        reply->Json(200, QJsonObject{{"sent", exchange.command},
                                     {"answer", exchange.answer},
                                     {"state", venue_.RoomState(roomId)}});
    });
}
