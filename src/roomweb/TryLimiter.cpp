/*
 * Keeps one fixed window per key in a hash. Callers ask Locked before checking a try and then tell
 * Failed or Succeeded how it went; nothing runs by itself, so ended windows stay until they are
 * replaced, removed or cleared by MakeRoom.
 */
#include "roomweb/TryLimiter.h"

#include <algorithm>

// Raised to at least 1, so a limit of 0 cannot lock unknown keys and MakeRoom always has an entry
// to erase.
TryLimiter::TryLimiter(int limit, qint64 windowMs, int maxKeys)
    : limit_(std::max(1, limit))
    , windowMs_(std::max<qint64>(1, windowMs))
    , maxKeys_(std::max(1, maxKeys))
{
}

bool TryLimiter::Ended(const Window& window, qint64 nowMs) const
{
    return nowMs - window.startMs >= windowMs_;
}

bool TryLimiter::Locked(const QString& key, qint64 nowMs, qint64* retryAfterMs) const
{
    const auto found = windows_.constFind(key);
    if (found == windows_.constEnd() || Ended(*found, nowMs) || found->failures < limit_)
        return false;
    // With a start at 1000 and a window of 60000, a try at 21000 has 40000 left.
    if (retryAfterMs)
        *retryAfterMs = found->startMs + windowMs_ - nowMs;
    return true;
}

void TryLimiter::Failed(const QString& key, qint64 nowMs)
{
    auto found = windows_.find(key);
    if (found != windows_.end() && !Ended(*found, nowMs)) {
        // Later failures do not move startMs, so a lock is never prolonged.
        found->failures = std::min(found->failures + 1, limit_);
        return;
    }
    // An ended window under the same key is overwritten below and needs no new place.
    if (found == windows_.end() && windows_.size() >= maxKeys_)
        MakeRoom(nowMs);
    windows_.insert(key, Window{nowMs, 1});
}

void TryLimiter::Succeeded(const QString& key)
{
    windows_.remove(key);
}

void TryLimiter::MakeRoom(qint64 nowMs)
{
    // Called only when the table is full, so its cost (one pass) comes at most once per new key
    // of a flood, and a pass that finds ended windows frees many places at once.
    windows_.removeIf([&](const auto& entry) { return Ended(entry.value(), nowMs); });
    if (windows_.size() < maxKeys_)
        return;
    auto victim = windows_.end();
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        const bool locked = it->failures >= limit_;
        if (victim == windows_.end()) {
            victim = it;
            continue;
        }
        const bool victimLocked = victim->failures >= limit_;
        // When just one of the two is locked, the unlocked one becomes the victim; otherwise the
        // older one does.
        if (locked != victimLocked ? victimLocked : it->startMs < victim->startMs)
            victim = it;
    }
    windows_.erase(victim);
}
