/*
 * Serves the console's calls: Handle lets a log-in through without a session, asks a session of
 * every other call and the session's token of every change, then answers or hands over. A log-in
 * is checked on a pool thread and comes back to this object's thread before logins_ or log_ is
 * touched. A room action becomes a list of Steps, which Run works off one at a time, each going on
 * from the callback of the one before. The log line and the reply come when the list is empty or a
 * database call fails.
 */
#include "roomweb/ConsoleApi.h"

#include "roomweb/ActionLog.h"
#include "roomweb/CashierLogins.h"
#include "roomweb/DbReplies.h"
#include "roomweb/DbRows.h"
#include "roomweb/InputFields.h"
#include "roomweb/PasswordHash.h"
#include "roomweb/SteadyClock.h"
#include "roomweb/Venue.h"
#include "roomweb/VenueDatabase.h"
#include "shared/PeerText.h"
#include "shared/QueuedCall.h"

#include <QRegularExpression>

namespace {

using Method = QHttpServerRequest::Method;

// Without `expire` the header sets no lifetime, so the browser keeps the cookie for its own
// session and CashierLogins decides when the log-in ends. Log-out sends an empty id with
// Max-Age=0; the name and the Path must stay the same as at log-in, or the browser would take it
// for another cookie and keep the old one.
QByteArray SessionCookieHeader(const QString& id, bool secure, bool expire)
{
    QByteArray header =
        QByteArray(kSessionCookie) + '=' + id.toLatin1() + "; HttpOnly; SameSite=Strict; Path=/";
    // Only for a request that came over HTTPS: browsers generally do not keep a Secure cookie set
    // over plain HTTP, and the log-in would be lost.
    if (secure)
        header += "; Secure";
    if (expire)
        header += "; Max-Age=0";
    return header;
}

} // namespace

// One part of an action: a procedure call, or a command to the room. A failed call ends the
// action; a room that does not answer is reported and the action goes on, so that the
// database's record of the session stays right when a room is off.
struct ConsoleApi::Step {
    // Run looks at `call` first and reads `command` only when there is no call, so a step that
    // needs both must be written as two.
    std::optional<ProcedureCall> call;
    QString command;
};

ConsoleApi::ConsoleApi(Venue& venue, VenueDatabase& database, CashierLogins& logins, ActionLog& log,
                       QObject* parent)
    : QObject(parent)
    , venue_(venue)
    , database_(database)
    , logins_(logins)
    , log_(log)
{
    passwordChecks_.setMaxThreadCount(2);
}

ConsoleApi::~ConsoleApi()
{
    // Checks still waiting are dropped first, so the wait covers only those already running. They
    // use `this` to queue their result, so the object must not go before they are done.
    passwordChecks_.clear();
    passwordChecks_.waitForDone();
}

void ConsoleApi::Handle(const WebRequest& request, const Reply& reply)
{
    // "/api/console/rooms/7/open" becomes "rooms/7/open"; the calls below are matched against this
    // rest.
    const QString call = request.path.mid(QStringLiteral("/api/console/").size());
    if (call == u"login") {
        if (request.method != Method::Post)
            reply->Error(405, QStringLiteral("method"), QStringLiteral("Log in with POST"));
        else
            Login(request, reply);
        return;
    }
    const QString sessionId = QString::fromLatin1(request.Cookie(kSessionCookie));
    // Find starts the idle time again, so any call with a live session's cookie keeps that session
    // alive, a GET too.
    CashierSession* session = sessionId.isEmpty() ? nullptr : logins_.Find(sessionId, SteadyMs());
    if (!session) {
        reply->Error(401, QStringLiteral("no-session"), QStringLiteral("Log in first"));
        return;
    }
    // GET is the only method let through without the token, so a call that changes something must
    // not be offered as a GET. The test comes before the call is looked up: a POST to an unknown
    // call without the token gets 403, not 404.
    if (request.method != Method::Get &&
        !CashierLogins::TokenMatches(*session, QString::fromLatin1(request.token))) {
        reply->Error(403, QStringLiteral("bad-token"),
                     QStringLiteral("The change lacks the console's token"));
        return;
    }
    // Nine digits at most, so the largest id, 999999999, fits an int and toInt cannot overflow.
    // The actions named here must each have a branch in RoomAction: one without would reach Run
    // with no steps and be logged as done with nothing done.
    static const QRegularExpression roomCall(
        QStringLiteral("^rooms/([0-9]{1,9})/(open|extend|end|standby|stop|message)$"));
    const auto room = roomCall.match(call);
    if (call == u"me" && request.method == Method::Get) {
        // Gives the token again to a page that has only the cookie, such as one just reloaded, so
        // that it can make changes without a new log-in.
        reply->Json(200, QJsonObject{{"account", session->account}, {"token", session->token}});
    } else if (call == u"logout" && request.method == Method::Post) {
        // Noted before Logout, because `session` points into logins_ and must not be read after
        // the next call that changes it.
        log_.Note(QStringLiteral("%1 logged out").arg(PeerText(session->account)));
        logins_.Logout(sessionId);
        reply->Json(200, QJsonObject{},
                    {{"Set-Cookie", SessionCookieHeader(QString(), request.secure, true)}});
    } else if (call == u"rooms" && request.method == Method::Get) {
        reply->Json(200, QJsonObject{{"rooms", venue_.Board()}});
    } else if (room.hasMatch() && request.method == Method::Post) {
        RoomAction(*session, room.captured(1).toInt(), room.captured(2), request, reply);
    } else {
        reply->Error(404, QStringLiteral("not-found"), QStringLiteral("No such call"));
    }
}

void ConsoleApi::Login(const WebRequest& request, const Reply& reply)
{
    InputFields fields = InputFields::FromBody(request.body);
    const QString account = fields.Text("account", 64);
    const QString password = fields.Text("password", 256);
    if (!fields.Ok()) {
        reply->Error(400, QStringLiteral("bad-input"), fields.Problem());
        return;
    }
    const CashierLogins::PendingLogin pending = logins_.BeginLogin(account, SteadyMs());
    if (pending.locked) {
        // No password was checked, so `matches` is false; the lock-out is answered the same way as
        // the other outcomes, through AnswerLogin.
        AnswerLogin(request, reply, account, logins_.FinishLogin(pending, false, SteadyMs()));
        return;
    }
    // The reply moves on to the main thread with the answer: it is never let go of here, where
    // its connection does not live.
    passwordChecks_.start(MarkedForHandOver([this, request, reply, account, password,
                                             pending]() mutable {
        // On a pool thread, working only on the lambda's own copies. The result goes back through
        // QueueCall because logins_ is kept to one thread without locks of its own; the time is
        // read anew there, after the check.
        const bool matches = PasswordMatches(password, pending.hash);
        QueueCall(this, [this, request, reply = std::move(reply), account, pending, matches] {
            AnswerLogin(request, reply, account, logins_.FinishLogin(pending, matches, SteadyMs()));
        });
    }));
}

void ConsoleApi::AnswerLogin(const WebRequest& request, const Reply& reply, const QString& account,
                             const CashierLoginOutcome& outcome)
{
    switch (outcome.kind) {
    case CashierLoginOutcome::Kind::Ok:
        // The name as the settings write it, from the session; the two refusals below log the name
        // as it was typed.
        log_.Note(QStringLiteral("%1 logged in from %2")
                      .arg(PeerText(outcome.session.account), request.address));
        reply->Json(
            200,
            QJsonObject{{"account", outcome.session.account}, {"token", outcome.session.token}},
            {{"Set-Cookie", SessionCookieHeader(outcome.session.id, request.secure, false)}});
        return;
    case CashierLoginOutcome::Kind::Wrong:
        log_.Note(QStringLiteral("A wrong password for %1 from %2")
                      .arg(PeerText(account), request.address));
        reply->Error(403, QStringLiteral("wrong-password"),
                     QStringLiteral("The account or the password is wrong"));
        return;
    case CashierLoginOutcome::Kind::Locked: {
        // Rounded up to whole seconds, so a client that waits as told does not come back too
        // early: 1 ms gives 1, 1000 ms gives 1 and 1001 ms gives 2.
        const qint64 seconds = (outcome.retryAfterMs + 999) / 1000;
        log_.Note(QStringLiteral("A log-in for %1 from %2 refused: locked after five wrong "
                                 "passwords")
                      .arg(PeerText(account), request.address));
        reply->Json(429,
                    QJsonObject{{"error", "locked"},
                                {"message", QStringLiteral("Too many wrong passwords")},
                                {"retryAfter", seconds}},
                    {{"Retry-After", QByteArray::number(seconds)}});
        return;
    }
    }
}

void ConsoleApi::RoomAction(const CashierSession& session, int roomId, const QString& action,
                            const WebRequest& request, const Reply& reply)
{
    const RoomRecord* room = venue_.Room(roomId);
    if (!room) {
        reply->Error(404, QStringLiteral("no-room"), QStringLiteral("No room %1").arg(roomId));
        return;
    }
    // An empty body counts as an empty object, so that end, standby and stop, which read no
    // fields, can be posted without one.
    InputFields fields = InputFields::FromBody(request.body.isEmpty() ? "{}" : request.body);
    std::vector<Step> steps;
    QString what = action;
    const auto id = IntegerArgument(roomId);
    if (action == u"open") {
        const QString user = fields.Text("user", 100);
        const int minutes = fields.Integer("minutes", 1, 1440);
        what = QStringLiteral("open for \"%1\" %2 min").arg(PeerText(user)).arg(minutes);
        // The database comes first: when it refuses the session, Run stops there and the room is
        // never sent its command.
        steps.push_back(
            {MakeCall(QStringLiteral("BukaSesi"), {id, user, IntegerArgument(minutes)}), {}});
        steps.push_back({std::nullopt, QStringLiteral("GO#")});
    } else if (action == u"extend") {
        const int minutes = fields.Integer("minutes", 1, 1440);
        what = QStringLiteral("extend by %1 min").arg(minutes);
        steps.push_back(
            {MakeCall(QStringLiteral("TambahSesi"), {id, IntegerArgument(minutes)}), {}});
    } else if (action == u"end") {
        // The room comes first here. Run goes on after a command that got no answer, so the
        // session is ended in the database even when the room is off.
        steps.push_back({std::nullopt, QStringLiteral("GI#")});
        steps.push_back({MakeCall(QStringLiteral("AkhiriSesi"), {id}), {}});
    } else if (action == u"standby") {
        steps.push_back({std::nullopt, QStringLiteral("GI#")});
    } else if (action == u"stop") {
        steps.push_back({std::nullopt, QStringLiteral("2#")});
    } else if (action == u"message") {
        const QString text = fields.Text("text", 500);
        what = QStringLiteral("message \"%1\"").arg(PeerText(text));
        steps.push_back({MakeCall(QStringLiteral("KirimRunningText"), {id, text}), {}});
    }
    // Checked once for all the branches. The steps built above have done nothing yet, so values
    // from bad fields are dropped with them.
    if (!fields.Ok()) {
        reply->Error(400, QStringLiteral("bad-input"), fields.Problem());
        return;
    }
    Run(session.account, roomId, what, std::move(steps), reply);
}

// Takes the first step off the list and calls itself with the rest from that step's callback. For
// "end" that is the command, then the database call with `answer` set to what the room said, then
// an empty list, which logs and replies. The callbacks capture by copy, since the references
// passed in may be gone by the time they run.
void ConsoleApi::Run(const QString& account, int roomId, const QString& what,
                     std::vector<Step> steps, const Reply& reply, QString answer)
{
    const RoomRecord* room = venue_.Room(roomId);
    const QString roomName = room ? room->name : QString();
    if (steps.empty()) {
        // `answer` is empty only when no command was sent, as for extend and message; a room's
        // empty answer arrives here as "(empty)".
        log_.Write(account, roomId, roomName, what,
                   answer.isEmpty() ? QStringLiteral("done")
                                    : QStringLiteral("done; the room answered %1").arg(answer));
        // The refresh comes before the reply so that the page gets the room's state after the
        // action. Its result is ignored: the action is already done, and a failed refresh must not
        // make it look refused.
        venue_.RefreshRooms([this, roomId, reply, answer](bool, const QString&) {
            reply->Json(200, QJsonObject{{"room", venue_.RoomState(roomId)}, {"answer", answer}});
        });
        return;
    }
    Step step = steps.front();
    steps.erase(steps.begin());
    if (step.call) {
        database_.Call(*step.call,
                       [=, this, steps = std::move(steps)](const VenueDbOutcome& outcome) mutable {
                           if (!outcome.ok) {
                               // The remaining steps are dropped, but steps already done are not
                               // undone.
                               log_.Write(account, roomId, roomName, what,
                                          QStringLiteral("refused: %1").arg(outcome.problem));
                               ReplyDatabaseFailure(reply, outcome);
                               return;
                           }
                           Run(account, roomId, what, std::move(steps), reply, answer);
                       });
        return;
    }
    venue_.Command(roomId, step.command,
                   [=, this, steps = std::move(steps)](const RoomExchange& exchange) mutable {
                       // Stands when the room did not answer; the text goes into the log and the
                       // reply, and the remaining steps still run.
                       QString heard = QStringLiteral("nothing (%1)").arg(exchange.problem);
                       if (exchange.answered)
                           heard = exchange.answer.isEmpty() ? QStringLiteral("(empty)")
                                                             : PeerText(exchange.answer);
                       Run(account, roomId, what, std::move(steps), reply, heard);
                   });
}
