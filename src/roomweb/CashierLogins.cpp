#include "roomweb/CashierLogins.h"

#include "roomweb/PasswordHash.h"

#include <QRandomGenerator>

namespace {

QString AccountKey(const QString& account)
{
    return account.toLower();
}

} // namespace

QString RandomHexToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

CashierLogins::CashierLogins(const QMap<QString, QString>& accountHashes)
    : dummyHash_(HashPassword(RandomHexToken()))
    , tries_(kTriesPerWindow, kTryWindowMs)
{
    for (auto it = accountHashes.cbegin(); it != accountHashes.cend(); ++it)
        accounts_.insert(AccountKey(it.key()), Account{it.key(), it.value()});
}

CashierLoginOutcome CashierLogins::Login(const QString& account, const QString& password,
                                         qint64 nowMs)
{
    const PendingLogin pending = BeginLogin(account, nowMs);
    if (pending.locked)
        return FinishLogin(pending, false, nowMs);
    return FinishLogin(pending, PasswordMatches(password, pending.hash), nowMs);
}

CashierLogins::PendingLogin CashierLogins::BeginLogin(const QString& account, qint64 nowMs) const
{
    PendingLogin pending;
    pending.key = AccountKey(account);
    pending.locked = tries_.Locked(pending.key, nowMs, &pending.retryAfterMs);
    const auto found = accounts_.constFind(pending.key);
    // an unknown account runs the whole check too, so the time taken tells nothing about it
    pending.hash = found != accounts_.constEnd() ? found->hash : dummyHash_;
    return pending;
}

CashierLoginOutcome CashierLogins::FinishLogin(const PendingLogin& pending, bool matches,
                                               qint64 nowMs)
{
    CashierLoginOutcome outcome;
    // locked again meanwhile: the tries that came in while this one was checked count first
    if (pending.locked || tries_.Locked(pending.key, nowMs, &outcome.retryAfterMs)) {
        outcome.kind = CashierLoginOutcome::Kind::Locked;
        outcome.retryAfterMs = std::max(outcome.retryAfterMs, pending.retryAfterMs);
        return outcome;
    }
    const auto found = accounts_.constFind(pending.key);
    if (!matches || found == accounts_.constEnd()) {
        tries_.Failed(pending.key, nowMs);
        outcome.kind = CashierLoginOutcome::Kind::Wrong;
        return outcome;
    }
    tries_.Succeeded(pending.key);
    DropExpired(nowMs);
    KeepRoomFor(found->name);
    CashierSession session{RandomHexToken(), RandomHexToken(), found->name, nowMs};
    sessions_.insert(session.id, session);
    outcome.kind = CashierLoginOutcome::Kind::Ok;
    outcome.session = session;
    return outcome;
}

CashierSession* CashierLogins::Find(const QString& sessionId, qint64 nowMs)
{
    const auto found = sessions_.find(sessionId);
    if (found == sessions_.end())
        return nullptr;
    if (nowMs - found->lastUsedMs >= kIdleLimitMs) {
        sessions_.erase(found);
        return nullptr;
    }
    found->lastUsedMs = nowMs;
    return &*found;
}

void CashierLogins::Logout(const QString& sessionId)
{
    sessions_.remove(sessionId);
}

bool CashierLogins::TokenMatches(const CashierSession& session, const QString& token)
{
    return EqualInConstantTime(session.token.toUtf8(), token.toUtf8());
}

void CashierLogins::DropExpired(qint64 nowMs)
{
    sessions_.removeIf(
        [&](const auto& entry) { return nowMs - entry.value().lastUsedMs >= kIdleLimitMs; });
}

void CashierLogins::KeepRoomFor(const QString& account)
{
    int held = 0;
    auto oldest = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->account != account)
            continue;
        ++held;
        if (oldest == sessions_.end() || it->lastUsedMs < oldest->lastUsedMs)
            oldest = it;
    }
    if (held >= kSessionsPerAccount)
        sessions_.erase(oldest);
}
