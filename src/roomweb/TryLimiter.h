#pragma once

#include <QHash>
#include <QString>

// Counts wrong tries per key (an address, a channel, an account) in a window of time: the
// window opens at a key's first wrong try, and once `limit` wrong tries fall into it the key is
// locked until the window ends, so further tries are refused without being checked. Times are
// milliseconds of a clock the caller gives (a steady one), so tests need not wait.
//
// Memory stays bounded: at most `maxKeys` keys are kept. A key whose window has ended is
// forgotten when room is needed; when every kept key is still in its window, the key with the
// oldest window that is not locked goes first (a locked one only when all are), so a flood of
// distinct keys pushes out other flood keys before it can free a locked one.
class TryLimiter {
public:
    TryLimiter(int limit, qint64 windowMs, int maxKeys = 10000);

    // Whether tries for `key` are refused now; if so, *retryAfterMs (when given) is the time
    // until the lock ends.
    bool Locked(const QString& key, qint64 nowMs, qint64* retryAfterMs = nullptr) const;
    void Failed(const QString& key, qint64 nowMs);
    void Succeeded(const QString& key); // forgets the key's wrong tries

    int KeysKept() const { return int(windows_.size()); }

private:
    struct Window {
        qint64 startMs = 0;
        int failures = 0;
    };

    bool Ended(const Window& window, qint64 nowMs) const;
    void MakeRoom(qint64 nowMs);

    const int limit_;
    const qint64 windowMs_;
    const int maxKeys_;
    QHash<QString, Window> windows_;
};
