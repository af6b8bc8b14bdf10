// roomweb's API as browsers use it: real HTTP and WebSockets on loopback, the test server's
// MariaDB, and a room player in this process whose command server roomweb drives.
#include "roomweb/RoomwebApiHarness.h"

#include "support/TestDatabase.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kRoom = 45;       // its player runs here
constexpr int kSilentRoom = 46; // its port never answers
constexpr int kCodeRoom = 47;   // for the wrong codes
constexpr int kSong = 9003;     // on the player's drive C
// Six digits, like the codes of the other two rooms. The bad input test sends the first five of
// them as a code that is too short.
const QString kCode = QStringLiteral("246810");
const QString kCashierPassword = QStringLiteral("kasir-rahasia-77");

using Headers = QList<QPair<QByteArray, QByteArray>>;

QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray JoinBody(const QString& channel, const QString& code)
{
    return Json({{"channel", channel}, {"code", code}});
}

// Writes the room's record straight into the test database. The code is placed between quotes as
// it stands, so it must not contain a quote itself.
void SetRoom(int id, bool active, int port, const QString& code)
{
    CallTestProcedure(QStringLiteral("TestApiRoom(%1,%2,%3,'%4')")
                          .arg(id)
                          .arg(active ? 1 : 0)
                          .arg(port)
                          .arg(code));
}

// Asks the database and not roomweb, so a test can compare what the API claims with what was
// really stored.
int Queued(int room, int song)
{
    return CallTestProcedure(QStringLiteral("TestApiQueued(%1,%2)").arg(room).arg(song), "entries");
}

int RecordField(int room, const char* column)
{
    return CallTestProcedure(QStringLiteral("TestApiRecord(%1)").arg(room), column);
}

// Each test calls Start itself, because one of them needs the room on standby. The members are
// destroyed in reverse order: first the client, then the service, then the room player it drives,
// and the silent port last.
class RoomwebApiTest : public ::testing::Test {
protected:
    // Room 45 in session (or on standby) with its player, 46 in session on a silent port, 47 in
    // session on a closed one; roomweb over all three.
    void Start(bool roomActive = true)
    {
        // The player comes first, since its port goes into the room's record and its command key
        // into the service's settings. The records are written before the service starts on them.
        room = std::make_unique<ApiRoomPlayer>(kRoom, QStringLiteral("API 45"), roomActive);
        SetRoom(kRoom, roomActive, room->Port(), kCode);
        SetRoom(kSilentRoom, true, silent.Port(), QStringLiteral("135790"));
        SetRoom(kCodeRoom, true, ClosedLoopbackPort(), QStringLiteral("112233"));
        actionLog = logFolder.filePath(QStringLiteral("actions.log"));
        service = std::make_unique<RoomwebService>(ApiSettings(
            room->CommandKey(), {kRoom, kSilentRoom, kCodeRoom}, kCashierPassword, actionLog));
        web = std::make_unique<WebClient>(service->Port());
    }

    // A guest's token for the room's channel, or nothing.
    QByteArray Join(const QString& channel = QStringLiteral("4501"), const QString& code = kCode)
    {
        // The channels used in these tests are the room's number followed by 01: 4501 for room 45,
        // 4601 for 46 and 4701 for 47. A refused join fails the check below and returns an empty
        // token.
        const WebAnswer answer = web->Call("POST", "/api/guest/join", JoinBody(channel, code));
        EXPECT_EQ(answer.status, 200) << answer.raw.constData();
        return answer.body.value("token").toString().toLatin1();
    }

    // The guest's token travels in a header and not in a cookie, so a call made without these
    // headers has no access.
    static Headers Guest(const QByteArray& token) { return {{"Authorization", "Guest " + token}}; }

    WebAnswer Command(const QByteArray& token, const QJsonObject& body)
    {
        return web->Call("POST", "/api/guest/command", Json(body), Guest(token));
    }

    QString ActionLogText() const
    {
        // A log that cannot be opened reads as an empty text.
        QFile file(actionLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    SilentPort silent;
    QTemporaryDir logFolder;
    QString actionLog;
    std::unique_ptr<ApiRoomPlayer> room;
    std::unique_ptr<RoomwebService> service;
    std::unique_ptr<WebClient> web;
};

// Follows one song through the queue and then drives the player. Each step is checked in the API's
// answer and, where it leaves a trace, also in the database or by asking the room itself.
TEST_F(RoomwebApiTest, GuestQueuesSongsAndDrivesTheRoom)
{
    Start();
    const QByteArray token = Join();
    ASSERT_FALSE(token.isEmpty());

    WebAnswer state = web->Get("/api/guest/room", Guest(token));
    ASSERT_EQ(state.status, 200) << state.raw.constData();
    EXPECT_EQ(state.body["room"][u"id"].toInt(), kRoom);
    EXPECT_EQ(state.body["room"][u"name"].toString(), u"API 45");
    EXPECT_TRUE(state.body["room"][u"session"].isObject());
    EXPECT_TRUE(state.body["queue"].toArray().isEmpty());

    // added: in the queue as this guest's, and in the database
    WebAnswer added = web->Call("POST", "/api/guest/queue", Json({{"song", kSong}}), Guest(token));
    ASSERT_EQ(added.status, 200) << added.raw.constData();
    // The number the service gave this entry; it is needed to remove it further down.
    const int entry = added.body["entry"].toInt();
    const QJsonArray queue = added.body["queue"].toArray();
    // Stops the test here if the size is wrong, so the element checks below have something to look
    // at.
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue[0][u"entry"].toInt(), entry);
    EXPECT_EQ(queue[0][u"song"].toInt(), kSong);
    EXPECT_EQ(queue[0][u"title"].toString(), u"Lagu Tiga");
    EXPECT_TRUE(queue[0][u"mine"].toBool());
    // The answer alone could come from the service's memory, so the row is counted in the database
    // as well.
    EXPECT_EQ(Queued(kRoom, kSong), 1);

    // another guest of the room sees it as not theirs, and may not remove it
    const QByteArray other = Join();
    // Both guests joined with the same channel and code, so the token alone tells them apart, and
    // ownership of an entry follows the token.
    state = web->Get("/api/guest/room", Guest(other));
    ASSERT_EQ(state.body["queue"].toArray().size(), 1);
    EXPECT_FALSE(state.body["queue"][0][u"mine"].toBool());
    const QString entryPath = QStringLiteral("/api/guest/queue/%1").arg(entry);
    WebAnswer refused = web->Call("DELETE", entryPath, {}, Guest(other));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.Error(), u"not-yours");
    // The refusal must also leave the entry in place, which the status alone would not show.
    EXPECT_EQ(Queued(kRoom, kSong), 1);

    WebAnswer removed = web->Call("DELETE", entryPath, {}, Guest(token));
    ASSERT_EQ(removed.status, 200) << removed.raw.constData();
    EXPECT_TRUE(removed.body["queue"].toArray().isEmpty());
    EXPECT_EQ(Queued(kRoom, kSong), 0);

    // sing now: the room plays it, and says so when asked itself
    WebAnswer sung = Command(token, {{"action", "sing-now"}, {"value", kSong}});
    ASSERT_EQ(sung.status, 200) << sung.raw.constData();
    // A command is a number, a # and its value: 37 with song 9003 is sent, and the room answers 4
    // with the same song.
    EXPECT_EQ(sung.body["sent"].toString(), u"37#9003");
    EXPECT_EQ(sung.body["answer"].toString(), u"4#9003");
    // Asked over a connection of the test's own, so roomweb cannot vouch for itself. The room may
    // need a moment to start the song, hence the repeated question. The semicolon ends the song
    // number, so 90031 would not match.
    EXPECT_TRUE(
        WaitUntil([&] { return room->Ask(QStringLiteral("38#")).startsWith(u"11#9003;"); }, 10000));

    WebAnswer vocalOff = Command(token, {{"action", "vocal-off"}});
    ASSERT_EQ(vocalOff.status, 200) << vocalOff.raw.constData();
    EXPECT_EQ(vocalOff.body["sent"].toString(), u"8#");
    // Compared as a JSON value because a missing field would turn into false with toBool() and
    // pass unnoticed.
    EXPECT_EQ(vocalOff.body["state"][u"vocal"], QJsonValue(false));

    WebAnswer keyUp = Command(token, {{"action", "key-up"}});
    ASSERT_EQ(keyUp.status, 200) << keyUp.raw.constData();
    const QString keyAnswer = keyUp.body["answer"].toString();
    ASSERT_TRUE(keyAnswer.startsWith(u"3#")) << keyAnswer.toStdString();
    // Dropping the first two characters leaves the key, so "3#1" gives 1. The default of -99 keeps
    // a missing field from passing as key 0.
    EXPECT_EQ(keyUp.body["state"][u"key"].toInt(-99), keyAnswer.mid(2).toInt());
    // The key must have moved: an answer of 0 would mean that key-up had no effect.
    EXPECT_NE(keyAnswer, u"3#0");
}

// Sends requests that are each wrong in one respect, all with a valid guest token, so that a
// refusal comes from the input and not from missing access.
TEST_F(RoomwebApiTest, BadInputIsRefusedAndChangesNothing)
{
    Start();
    const QByteArray token = Join();
    struct Case {
        const char* what;
        QByteArray verb;
        QString path;
        QByteArray body;
    };
    const Case cases[] = {
        {"not JSON", "POST", "/api/guest/queue", "song=9003"},
        {"an array", "POST", "/api/guest/queue", "[9003]"},
        {"a missing field", "POST", "/api/guest/queue", "{}"},
        {"a song of 0", "POST", "/api/guest/queue", R"({"song":0})"},
        {"a song with a fraction", "POST", "/api/guest/queue", R"({"song":9003.5})"},
        {"a volume over 100", "POST", "/api/guest/command", R"({"action":"volume","value":101})"},
        {"an effect of 6", "POST", "/api/guest/command", R"({"action":"effect","value":6})"},
        {"an unknown action", "POST", "/api/guest/command", R"({"action":"dance"})"},
        {"an action with a control character", "POST", "/api/guest/command",
         R"({"action":"next\u0007"})"},
        {"a code of 5 digits", "POST", "/api/guest/join", R"({"channel":"4501","code":"24681"})"},
        {"a channel with a quote", "POST", "/api/guest/join",
         R"({"channel":"45'01","code":"246810"})"},
        {"a channel with a control character", "POST", "/api/guest/join",
         R"({"channel":"45\u000101","code":"246810"})"},
        {"a search mode of 5", "GET", "/api/guest/search?q=Lagu&mode=5", {}},
        {"a search count of 0", "GET", "/api/guest/search?q=Lagu&count=0", {}},
        {"a search text with a control character", "GET", "/api/guest/search?q=La%01gu", {}},
        {"a search field that is none", "GET", "/api/guest/search?q=Lagu&field=judul", {}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message. The checks in the loop do not stop the test, so one
        // bad case does not hide the others.
        SCOPED_TRACE(c.what);
        const WebAnswer answer = web->Call(c.verb, c.path, c.body, Guest(token));
        EXPECT_EQ(answer.status, 400) << answer.raw.constData();
        EXPECT_EQ(answer.Error(), u"bad-input");
        // Besides the fixed error word, the page needs a text it can show.
        EXPECT_FALSE(answer.body["message"].toString().isEmpty());
    }
    // Some of the cases name song 9003, so a request that was refused but carried out all the same
    // would show up in this count.
    EXPECT_EQ(Queued(kRoom, kSong), 0);
    EXPECT_TRUE(web->Get("/api/guest/room", Guest(token)).body["queue"].toArray().isEmpty());

    // a text that reads as SQL is searched for as it stands, and the catalogue stays whole
    const int songs = CallTestProcedure(QStringLiteral("TestApiSongs()"), "songs");
    const QString sql = QStringLiteral("x'); DROP TABLE lagu; --");
    // Encoding carries the quote, the semicolons and the spaces through the URL, so the server
    // gets the whole text as the search word.
    const WebAnswer found = web->Get(QStringLiteral("/api/guest/search?q=") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(sql)),
                                     Guest(token));
    ASSERT_EQ(found.status, 200) << found.raw.constData();
    EXPECT_TRUE(found.body["songs"].toArray().isEmpty());
    // The same count before and after shows that the table is still there and has lost no song.
    EXPECT_EQ(CallTestProcedure(QStringLiteral("TestApiSongs()"), "songs"), songs);

    // and a plain search finds the song, so the empty answer above means something
    const WebAnswer plain = web->Get("/api/guest/search?q=Lagu%20Tiga", Guest(token));
    ASSERT_EQ(plain.status, 200);
    // Exactly one hit is required before the first element is read.
    ASSERT_EQ(plain.body["songs"].toArray().size(), 1);
    EXPECT_EQ(plain.body["songs"][0][u"id"].toInt(), kSong);
}

// Covers both ways in for a guest, the token and the room code. The wrong codes go to room 47,
// which has no player behind it, because joining is decided without the room.
TEST_F(RoomwebApiTest, WrongCodesAndMissingTokensAreRefused)
{
    Start();
    // No header at all, a made-up token and an empty header must give the same answer, so the
    // caller learns nothing about which one it was.
    for (const Headers& headers :
         {Headers{}, Guest("0123456789abcdef0123456789abcdef"), Headers{{"Authorization", ""}}}) {
        const WebAnswer answer = web->Get("/api/guest/room", headers);
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.Error(), u"no-access");
    }
    // The first five wrong codes are each answered as wrong; the limit takes effect only on the
    // try after them.
    for (int wrong = 0; wrong < 5; ++wrong) {
        const WebAnswer answer =
            web->Call("POST", "/api/guest/join", JoinBody(QStringLiteral("4701"), "000000"));
        EXPECT_EQ(answer.status, 403) << wrong;
        EXPECT_EQ(answer.Error(), u"wrong-code");
    }
    // the sixth try within the minute is refused, also with the right code
    const WebAnswer locked =
        web->Call("POST", "/api/guest/join", JoinBody(QStringLiteral("4701"), "112233"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.Error(), u"too-many-tries");
    // A missing field would read as 0, so the lower bound also proves that the field is there. The
    // upper bound is the minute in which the tries are counted.
    const int retryAfter = locked.body["retryAfter"].toInt();
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 60);
    // The header and the body must name the same number of seconds.
    EXPECT_EQ(locked.Header("Retry-After").toInt(), retryAfter);
    // The field must be absent, not just empty: the right code was given, and a token here would
    // let the guest in despite the lock.
    EXPECT_TRUE(locked.body["token"].isUndefined());
}

// Takes a room from standby through a whole session as the cashier: open, extend, end. After
// opening and ending, the database record, the player and the service's answer must agree.
TEST_F(RoomwebApiTest, CashierOpensExtendsAndEndsASession)
{
    Start(false);
    const QByteArray login = Json({{"account", "kasir1"}, {"password", kCashierPassword}});
    const WebAnswer in = web->Call("POST", "/api/console/login", login);
    ASSERT_EQ(in.status, 200) << in.raw.constData();
    const QByteArray cookie = in.Header("Set-Cookie");
    EXPECT_TRUE(cookie.startsWith("roomweb_session=")) << cookie.constData();
    EXPECT_TRUE(cookie.contains("HttpOnly"));
    EXPECT_TRUE(cookie.contains("SameSite=Strict"));
    // A browser sends back only the name and value, so the attributes are cut off:
    // "roomweb_session=abc; HttpOnly" becomes "roomweb_session=abc".
    const QByteArray session = cookie.left(cookie.indexOf(';'));
    // The second half of the login, given in the body and not in a cookie. Calls that change
    // something must repeat it in a header of their own.
    const QByteArray token = in.body["token"].toString().toLatin1();
    ASSERT_FALSE(token.isEmpty());
    const QString openPath = QStringLiteral("/api/console/rooms/%1/open").arg(kRoom);
    const QByteArray openBody = Json({{"user", "Budi"}, {"minutes", 60}});

    // the cookie alone changes nothing
    const WebAnswer forged = web->Call("POST", openPath, openBody, {{"Cookie", session}});
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(forged.Error(), u"bad-token");
    // Status 0 is standby, so the refused call did not open the room.
    EXPECT_EQ(RecordField(kRoom, "status"), 0);

    // Cookie and token together make up the cashier's access for the calls that follow.
    const Headers console{{"Cookie", session}, {"X-Roomweb-Token", token}};
    const WebAnswer opened = web->Call("POST", openPath, openBody, console);
    ASSERT_EQ(opened.status, 200) << opened.raw.constData();
    EXPECT_TRUE(opened.body["answer"].toString().startsWith(u"1#")) << opened.raw.constData();
    // The record is read straight from the database: in session, one player and the 60 minutes
    // asked for.
    EXPECT_EQ(RecordField(kRoom, "status"), 1);
    EXPECT_EQ(RecordField(kRoom, "players"), 1);
    EXPECT_EQ(RecordField(kRoom, "durasi"), 60);
    // Read from the player's own window, which shows that the command reached the room and not
    // just the database.
    EXPECT_TRUE(room->Active());
    EXPECT_EQ(opened.body["room"][u"session"][u"user"].toString(), u"Budi");

    // a room in session is not opened again
    const WebAnswer again = web->Call("POST", openPath, openBody, console);
    // The same request as before, now refused because of the state the room is in.
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.body["message"].toString().contains(u"in session already"));

    const WebAnswer extended =
        web->Call("POST", QStringLiteral("/api/console/rooms/%1/extend").arg(kRoom),
                  Json({{"minutes", 30}}), console);
    ASSERT_EQ(extended.status, 200) << extended.raw.constData();
    // The minutes are added to those already booked: 60 + 30 = 90.
    EXPECT_EQ(RecordField(kRoom, "durasi"), 90);
    EXPECT_EQ(extended.body["room"][u"session"][u"minutes"].toInt(), 90);

    // a guest of the session, whose access ends with it
    const QByteArray guest = Join();
    // The feed has to be open before the session ends, or there would be nobody to tell. Joining
    // also shows that the room's code works in a session the cashier opened.
    LiveFeed guestFeed(web->Port(),
                       QStringLiteral("/ws/guest?token=") + QString::fromLatin1(guest));
    ASSERT_TRUE(guestFeed.WaitConnected());

    const WebAnswer ended =
        web->Call("POST", QStringLiteral("/api/console/rooms/%1/end").arg(kRoom), {}, console);
    ASSERT_EQ(ended.status, 200) << ended.raw.constData();
    EXPECT_EQ(ended.body["answer"].toString(), u"99#");
    EXPECT_EQ(RecordField(kRoom, "status"), 0);
    EXPECT_EQ(RecordField(kRoom, "players"), 0);
    EXPECT_FALSE(room->Active());
    // Null here, where it was an object while the session ran.
    EXPECT_TRUE(ended.body["room"][u"session"].isNull());
    // The token was good until the end of the session and must now be refused like an unknown one.
    EXPECT_EQ(web->Get("/api/guest/room", Guest(guest)).status, 401);
    // The search starts at the first message, so a notice that came in during the calls above is
    // found as well.
    EXPECT_GE(guestFeed.WaitFor(QStringLiteral("ended")), 0);

    // each change in the action log with the account and the room, and no secret
    const QString log = ActionLogText();
    for (const char* action : {"open for", "extend by 30", "end"}) {
        // Gives, for example, kasir1 room 45 "API 45": extend by 30. The entry for opening is
        // matched only up to "open for", as what follows is not checked.
        const QString line =
            QStringLiteral("kasir1 room %1 \"API 45\": %2").arg(kRoom).arg(QLatin1String(action));
        EXPECT_TRUE(log.contains(line)) << action << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains(kCashierPassword));
    EXPECT_FALSE(log.contains(QString::fromLatin1(token)));
    // Looks for the cookie's value without its name, so it would be found however the log had
    // written it.
    EXPECT_FALSE(log.contains(QString::fromLatin1(session.mid(session.indexOf('=') + 1))));
}

// The cashier's counterpart to the limit on room codes: five wrong passwords, then the right one,
// which must no longer help.
TEST_F(RoomwebApiTest, WrongPasswordsLockTheAccount)
{
    Start();
    for (int wrong = 0; wrong < 5; ++wrong) {
        const WebAnswer answer = web->Call("POST", "/api/console/login",
                                           Json({{"account", "kasir1"}, {"password", "tebakan"}}));
        EXPECT_EQ(answer.status, 403) << wrong;
        // A failed login must not hand out a session.
        EXPECT_TRUE(answer.Header("Set-Cookie").isEmpty());
    }
    // The name is written in capitals on purpose. If tries were counted by the spelling typed,
    // this would be a first try and the right password would get in.
    const WebAnswer locked =
        web->Call("POST", "/api/console/login",
                  Json({{"account", "KASIR1"}, {"password", kCashierPassword}}));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.Error(), u"locked");
    EXPECT_GE(locked.body["retryAfter"].toInt(), 1);
    EXPECT_TRUE(locked.Header("Set-Cookie").isEmpty());
    EXPECT_TRUE(locked.body["token"].isUndefined());
    // A wrong password may be a near miss of the real one, so it must not end up in the log
    // either.
    EXPECT_FALSE(ActionLogText().contains(u"tebakan"));
}

// Uses room 46, whose port takes the connection and then says nothing. Joining still works, and
// what has to be limited is how long the silence can hold up a guest.
TEST_F(RoomwebApiTest, RoomThatDoesNotAnswerIsDownAndBounded)
{
    Start();
    const QByteArray token = Join(QStringLiteral("4601"), QStringLiteral("135790"));
    ASSERT_FALSE(token.isEmpty());
    // Kept outside the wait so that the last state seen can be printed if the room never turns
    // down.
    QJsonObject state;
    // The service notices the silence only after waiting for an answer itself, so the state is
    // asked for repeatedly.
    EXPECT_TRUE(WaitUntil(
        [&] {
            state = web->Get("/api/guest/room", Guest(token)).body["room"].toObject();
            return state["state"].toString() == u"down";
        },
        10000))
        << QJsonDocument(state).toJson().constData();
    EXPECT_FALSE(state["problem"].toString().isEmpty());

    const WebAnswer answer = Command(token, {{"action", "vocal-off"}});
    // Also makes the time bound below meaningful: a call that the client gave up on would report 0
    // ms, but with status 0 and not 504.
    EXPECT_EQ(answer.status, 504) << answer.raw.constData();
    EXPECT_EQ(answer.Error(), u"room-not-answering");
    // connect 1.5 s and answer 3 s at most, and a little for the way there and back
    EXPECT_LE(answer.elapsedMs, 4500 + 750);
}

// Runs a second service whose database connection goes through the relay, so it can be cut without
// stopping the test server's database.
TEST_F(RoomwebApiTest, DatabaseThatIsDownIsAnsweredAtOnce)
{
    Start();
    DatabaseRelay relay;
    // Declared after the relay and so destroyed before it. It takes over the fixture's room player
    // and action log.
    const RoomwebService relayed(
        ApiSettings(room->CommandKey(), {kRoom}, kCashierPassword, actionLog, relay.Host()));
    WebClient client(relayed.Port());
    // Joining comes before the cut, so the guest holds a valid token and the later failures cannot
    // be about access.
    const WebAnswer joined =
        client.Call("POST", "/api/guest/join", JoinBody(QStringLiteral("4501"), kCode));
    ASSERT_EQ(joined.status, 200) << joined.raw.constData();
    const Headers guest = Guest(joined.body["token"].toString().toLatin1());
    // Proves that a search works through the relay; without this, the 503 below could have another
    // cause.
    ASSERT_EQ(client.Get("/api/guest/search?q=Lagu", guest).status, 200);

    relay.Cut();
    // within the database call's bound of 5 s
    const WebAnswer search = client.Get("/api/guest/search?q=Lagu", guest);
    EXPECT_EQ(search.status, 503) << search.raw.constData();
    EXPECT_EQ(search.Error(), u"database");
    EXPECT_LE(search.elapsedMs, 5000 + 1000);
    // A guest who is not in yet depends on the database too and must get the same answer within
    // the same bound, here 6000 ms with the margin.
    const WebAnswer join =
        client.Call("POST", "/api/guest/join", JoinBody(QStringLiteral("4501"), kCode));
    EXPECT_EQ(join.status, 503) << join.raw.constData();
    EXPECT_LE(join.elapsedMs, 5000 + 1000);

    // the pages are still served
    const WebAnswer page = client.Get("/");
    // The start page does not depend on the database, so a browser can still load it and show the
    // problem.
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.raw.contains("<script type=\"module\""));
}

// Checks what the feeds deliver and whom they turn away, for the guest's page first and then for
// the cashier's board.
TEST_F(RoomwebApiTest, LiveFeedsOfGuestsAndConsole)
{
    Start();
    const QByteArray token = Join();
    LiveFeed guest(web->Port(), QStringLiteral("/ws/guest?token=") + QString::fromLatin1(token));
    ASSERT_TRUE(guest.WaitConnected());
    // This message must come without any change in the room, so a page that has just opened has
    // something to show.
    const int first = guest.WaitFor(QStringLiteral("room"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(guest.messages[first][u"room"][u"id"].toInt(), kRoom);

    // a change of the room reaches the page
    ASSERT_EQ(Command(token, {{"action", "vocal-off"}}).status, 200);
    // Marks where the new messages begin, so that a state shown before the command cannot pass for
    // its effect.
    const qsizetype seen = guest.messages.size();
    bool vocalOffShown = false;
    WaitUntil([&] {
        // A message without the vocal field does not compare equal to false and is passed over.
        // Once seen, the flag stays set even if later messages differ.
        for (qsizetype i = seen; i < guest.messages.size(); ++i)
            vocalOffShown =
                vocalOffShown || guest.messages[i][u"room"][u"vocal"] == QJsonValue(false);
        return vocalOffShown;
    });
    EXPECT_TRUE(vocalOffShown);

    LiveFeed stranger(web->Port(), QStringLiteral("/ws/guest?token=0123456789abcdef"));
    // The handshake itself may succeed; the refusal is the close that follows, with its code and
    // without a message sent before it.
    EXPECT_TRUE(stranger.WaitRefused());

    const WebAnswer in = web->Call("POST", "/api/console/login",
                                   Json({{"account", "kasir1"}, {"password", kCashierPassword}}));
    ASSERT_EQ(in.status, 200);
    const QByteArray cookie = in.Header("Set-Cookie");
    const QString consolePath = QStringLiteral("/ws/console?token=") + in.body["token"].toString();
    // The token in the path is valid here, so the missing cookie is the only reason to refuse.
    LiveFeed withoutCookie(web->Port(), consolePath);
    EXPECT_TRUE(withoutCookie.WaitRefused());
    EXPECT_TRUE(withoutCookie.messages.isEmpty());

    // The same path with the cookie added is accepted, which shows that the console's feed needs
    // both halves of the login.
    LiveFeed board(web->Port(), consolePath, cookie.left(cookie.indexOf(';')));
    ASSERT_TRUE(board.WaitConnected());
    // As with the guest's feed, the board must arrive without a change to trigger it, and it must
    // list at least one room.
    const int boardAt = board.WaitFor(QStringLiteral("board"));
    ASSERT_GE(boardAt, 0);
    EXPECT_FALSE(board.messages[boardAt][u"rooms"].toArray().isEmpty());
}

} // namespace
