/*
 * Trades a room's channel and code for a guest pass and ends the pass when it lapses. Join checks
 * the form, then the two limiters, then asks the database, where a result without rows means a
 * wrong code. A timer asks the same procedure again for the codes still in use. Passes are removed
 * only through End, which keeps passes_ and live_ in step and then emits Ended.
 */
#include "roomweb/GuestAccess.h"

#include "roomweb/CashierLogins.h"
#include "roomweb/DbRows.h"
#include "roomweb/SteadyClock.h"
#include "roomweb/VenueDatabase.h"

#include <QRegularExpression>

namespace {

constexpr qint64 kPassIdleMs = 24LL * 3600 * 1000;

} // namespace

GuestAccess::GuestAccess(VenueDatabase& database, int codeCheckMs, QObject* parent)
    : QObject(parent)
    , database_(database)
    , byAddress_(kWrongTriesAllowed, kTryWindowMs)
    , byChannel_(kWrongTriesAllowed, kTryWindowMs)
{
    connect(&codeCheck_, &QTimer::timeout, this, &GuestAccess::CheckCodes);
    codeCheck_.start(codeCheckMs);
}

bool GuestAccess::ValidChannel(const QString& channel)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_.-]{1,20}$"));
    return form.match(channel).hasMatch();
}

bool GuestAccess::ValidCode(const QString& code)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{6}$"));
    return form.match(code).hasMatch();
}

// For bad input or a lock-out `done` is called before Join returns, otherwise from the database's
// callback, so a caller must be ready for both.
void GuestAccess::Join(const QString& channel, const QString& code, const QString& address,
                       std::function<void(const JoinOutcome&)> done)
{
    JoinOutcome outcome{JoinOutcome::Kind::BadInput, {}, 0, nullptr, {}};
    if (!ValidChannel(channel)) {
        outcome.problem = QStringLiteral("The channel is letters and digits, at most 20");
        done(outcome);
        return;
    }
    if (!ValidCode(code)) {
        outcome.problem = QStringLiteral("The code is six digits");
        done(outcome);
        return;
    }
    const qint64 now = SteadyMs();
    qint64 waitAddress = 0;
    qint64 waitChannel = 0;
    // Both limiters are asked before either result is used, so the guest is told the longer wait:
    // with 12000 ms for the address and 40000 ms for the channel, 40000.
    const bool lockedAddress = byAddress_.Locked(address, now, &waitAddress);
    const bool lockedChannel = byChannel_.Locked(channel, now, &waitChannel);
    if (lockedAddress || lockedChannel) {
        outcome.kind = JoinOutcome::Kind::TooManyTries;
        outcome.retryAfterMs = std::max(waitAddress, waitChannel);
        outcome.problem = QStringLiteral("Too many wrong codes; try again later");
        done(outcome);
        return;
    }
    database_.Call(MakeCall(QStringLiteral("CekKodeChannel"), {channel, code}),
                   [this, channel, code, address, done](const VenueDbOutcome& result) {
                       // A call that fails is reported as NoDatabase and not counted as a wrong
                       // try, so a database outage locks nobody out.
                       JoinOutcome outcome{JoinOutcome::Kind::NoDatabase, {}, 0, nullptr, {}};
                       if (!result.ok) {
                           outcome.problem = result.problem;
                           done(outcome);
                           return;
                       }
                       if (result.result.rows.isEmpty()) {
                           const qint64 now = SteadyMs();
                           byAddress_.Failed(address, now);
                           byChannel_.Failed(channel, now);
                           outcome.kind = JoinOutcome::Kind::WrongCode;
                           outcome.problem = QStringLiteral("The channel or the code is wrong");
                           done(outcome);
                           return;
                       }
                       // Only the address's limiter hears of the success; one guest's right code
                       // leaves the channel's count of wrong tries as it is.
                       byAddress_.Succeeded(address);
                       // At 20000 passes, those unused for more than an hour are ended before the
                       // new one goes in, long before the usual day is up.
                       if (passes_.size() >= kMaxPasses)
                           EndWhere([now = SteadyMs()](const GuestPass& pass) {
                               return now - pass.lastUseMs > 3600 * 1000;
                           });
                       const DbRow row(result.result, 0);
                       GuestPass pass;
                       pass.token = RandomHexToken();
                       pass.roomId = row.Integer("idroom");
                       pass.channel = channel;
                       pass.code = code;
                       pass.lastUseMs = SteadyMs();
                       auto it = passes_.insert(pass.token, pass);
                       live_.Add(pass.token);
                       outcome.kind = JoinOutcome::Kind::Joined;
                       // Points into passes_, so it holds only until passes_ next changes; `done`
                       // should copy what it wants to keep.
                       outcome.pass = &it.value();
                       outcome.roomName = row.Text("namaroom");
                       done(outcome);
                   });
}

// Does not look at the pass's age: ending idle ones is left to CheckCodes. The pointer is into
// passes_ and must not be kept across a Join or an End.
GuestPass* GuestAccess::Find(const QString& token)
{
    const auto it = passes_.find(token);
    if (it == passes_.end())
        return nullptr;
    it->lastUseMs = SteadyMs();
    return &it.value();
}

void GuestAccess::End(const QString& passToken)
{
    const auto it = passes_.find(passToken);
    if (it == passes_.end())
        return;
    // a copy: the caller's may be the pass's own, which goes with it
    const QString token = passToken;
    const int roomId = it->roomId;
    passes_.erase(it);
    live_.Remove(token);
    // Emitted last, when the token is out of both passes_ and live_, so a slot that looks it up no
    // longer finds it.
    emit Ended(token, roomId);
}

void GuestAccess::EndWhere(const std::function<bool(const GuestPass&)>& ended)
{
    // The tokens are gathered first because End erases from passes_, which must not happen while
    // it is being walked. End looks each token up again, so one that a slot of Ended has already
    // ended is skipped.
    QList<QString> tokens;
    for (const GuestPass& pass : std::as_const(passes_)) {
        if (ended(pass))
            tokens.append(pass.token);
    }
    for (const QString& token : tokens)
        End(token);
}

// Asks the database, for each room that guests hold passes to, whether the code they joined
// with is still the room's; every pass of a code that is no longer shown ends.
void GuestAccess::CheckCodes()
{
    const qint64 now = SteadyMs();
    EndWhere([now](const GuestPass& pass) { return now - pass.lastUseMs > kPassIdleMs; });
    // A set, so thirty guests who joined one room with the same code cost one database call, not
    // thirty.
    QSet<QPair<QString, QString>> pairs;
    for (const GuestPass& pass : std::as_const(passes_))
        pairs.insert({pass.channel, pass.code});
    for (const auto& pair : pairs) {
        const QString channel = pair.first;
        const QString code = pair.second;
        database_.Call(MakeCall(QStringLiteral("CekKodeChannel"), {channel, code}),
                       [this, channel, code](const VenueDbOutcome& result) {
                           // no answer from the database ends nothing: it may be back soon
                           if (!result.ok || !result.result.rows.isEmpty())
                               return;
                           // Picks by channel and code together, so passes already given for the
                           // channel's new code stay. The passes are looked up now, not when the
                           // question was sent, since some may have come or gone meanwhile.
                           EndWhere([&](const GuestPass& pass) {
                               return pass.channel == channel && pass.code == code;
                           });
                       });
    }
}

QJsonArray QueueSeenBy(const QJsonArray& queue, const GuestPass& pass)
{
    QJsonArray seen;
    for (const QJsonValue& value : queue) {
        // A copy, so the mark goes only into this guest's list and the shared queue stays as it
        // was.
        QJsonObject entry = value.toObject();
        entry.insert("mine", pass.entries.contains(entry.value("entry").toInt()));
        seen.append(entry);
    }
    return seen;
}
