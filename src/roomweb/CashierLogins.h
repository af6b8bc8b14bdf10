#pragma once

#include "roomweb/TryLimiter.h"

#include <QHash>
#include <QMap>
#include <QString>

// A cashier logged in to the console: `id` goes in the session cookie, `token` in the
// X-Roomweb-Token header of every change (a page of another site cannot read it, so it cannot
// forge a change with the cookie alone).
struct CashierSession {
    QString id;      // 64 hex digits (32 random bytes)
    QString token;   // 64 hex digits, independent of the id
    QString account; // as the settings name it
    qint64 lastUsedMs = 0;
};

struct CashierLoginOutcome {
    enum class Kind { Ok, Wrong, Locked };
    Kind kind = Kind::Wrong;
    CashierSession session;  // Ok
    qint64 retryAfterMs = 0; // Locked
};

// The cashiers' accounts of the settings ([Cashiers] account=hash) and their sessions, on one
// thread (roomweb's main thread). Account names compare ignoring case, as the settings file's
// keys do. Five wrong passwords for an account within a minute lock it for the rest of that
// minute; the sixth try is refused without being checked. A session ends after 12 hours
// without use or at its logout; an account keeps at most kSessionsPerAccount, a new login
// ending its least recently used one. Times are milliseconds of a steady clock the caller
// gives.
class CashierLogins {
public:
    static constexpr int kTriesPerWindow = 5;
    static constexpr qint64 kTryWindowMs = 60 * 1000;
    static constexpr qint64 kIdleLimitMs = 12 * 60 * 60 * 1000;
    static constexpr int kSessionsPerAccount = 16;

    explicit CashierLogins(const QMap<QString, QString>& accountHashes);

    // Checks the password (about 50 ms of work; the same for an account that does not exist).
    CashierLoginOutcome Login(const QString& account, const QString& password, qint64 nowMs);

    // Login in two halves, so that the password's check (the costly part) can run on another
    // thread: BeginLogin gives the hash to check the password against (a dummy one for an
    // unknown account), or the lock-out; FinishLogin takes whether the password matched it.
    struct PendingLogin {
        QString key;
        QString hash;
        bool locked = false;
        qint64 retryAfterMs = 0;
    };
    PendingLogin BeginLogin(const QString& account, qint64 nowMs) const;
    CashierLoginOutcome FinishLogin(const PendingLogin& pending, bool matches, qint64 nowMs);
    // The live session of this id, its idle time started again; null when none (an expired one
    // is forgotten). The pointer holds until the next call of this class.
    CashierSession* Find(const QString& sessionId, qint64 nowMs);
    void Logout(const QString& sessionId);

    // Whether `token` is the session's token, compared in constant time.
    static bool TokenMatches(const CashierSession& session, const QString& token);

private:
    void DropExpired(qint64 nowMs);
    void KeepRoomFor(const QString& account);

    struct Account {
        QString name; // as the settings write it
        QString hash;
    };
    QHash<QString, Account> accounts_; // by lower-case name
    QString dummyHash_;                // checked for an unknown account, so it costs the same
    TryLimiter tries_;
    QHash<QString, CashierSession> sessions_; // by id
};

// 32 random bytes from the system's source, as 64 lower-case hex digits.
QString RandomHexToken();
