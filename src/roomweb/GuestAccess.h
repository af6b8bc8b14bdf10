#pragma once

#include "roomweb/LiveTokens.h"
#include "roomweb/TryLimiter.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class VenueDatabase;

// A guest's access: bound to one room and to the pairing code that room showed when the guest
// joined. It ends when the room's code changes (the room went back to standby after its
// session, and its pairing refresh stored a new code), or after a day without use.
struct GuestPass {
    QString token;
    int roomId = 0;
    QString channel;
    QString code;
    QSet<int> entries; // queue entries this guest added, the only ones it may remove
    qint64 lastUseMs = 0;
};

// Joining a room by its channel and code, and the passes that joining gives. Wrong codes are
// limited per address and per channel: the sixth wrong try within a minute is refused without
// asking the database, so six digits cannot be found by trying. Codes are never logged.
class GuestAccess : public QObject {
    Q_OBJECT
public:
    struct JoinOutcome {
        enum class Kind { Joined, BadInput, WrongCode, TooManyTries, NoDatabase } kind;
        QString problem;
        qint64 retryAfterMs = 0;
        const GuestPass* pass = nullptr;
        QString roomName;
    };

    static constexpr int kWrongTriesAllowed = 5;
    static constexpr qint64 kTryWindowMs = 60 * 1000;
    static constexpr int kMaxPasses = 20000;

    explicit GuestAccess(VenueDatabase& database, int codeCheckMs = 5000,
                         QObject* parent = nullptr);

    void Join(const QString& channel, const QString& code, const QString& address,
              std::function<void(const JoinOutcome&)> done);
    // The pass of a token, its use noted; null for an unknown or ended one.
    GuestPass* Find(const QString& token);
    void End(const QString& token);
    // The live passes' tokens, for other threads.
    const LiveTokens& Live() const { return live_; }

    static bool ValidChannel(const QString& channel);
    static bool ValidCode(const QString& code);

signals:
    // The pass ended: the room's code changed, or it expired.
    void Ended(const QString& token, int roomId);

private:
    void CheckCodes();
    void EndWhere(const std::function<bool(const GuestPass&)>& ended);

    VenueDatabase& database_;
    TryLimiter byAddress_;
    TryLimiter byChannel_;
    QHash<QString, GuestPass> passes_;
    LiveTokens live_;
    QTimer codeCheck_;
};

// The room's queue as one guest sees it: each entry marked "mine" when this guest added it.
QJsonArray QueueSeenBy(const QJsonArray& queue, const GuestPass& pass);
