#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Guards of the command server against running out of descriptors, threads and memory.

// The pause between attempts to accept a connection that failed for lack of resources: 50 ms,
// doubling up to 1 s, until an attempt succeeds. Never ends the accepting.
class AcceptBackoff {
public:
    // The pause before the next attempt in milliseconds, or -1 when it need not wait.
    int PauseMs() const { return pausing_ ? pauseMs_ : -1; }
    void Failed();
    void PauseOver() { pausing_ = false; }
    void Succeeded();

private:
    int pauseMs_ = 0;
    bool pausing_ = false;
};

// One descriptor (on /dev/null) kept in reserve, so that a waiting connection can still be taken
// and closed at once when the process has no descriptor left: its peer learns at once instead of
// waiting in the listen queue for an answer that cannot come.
class SpareDescriptor {
public:
    SpareDescriptor();
    ~SpareDescriptor();
    SpareDescriptor(const SpareDescriptor&) = delete;
    SpareDescriptor& operator=(const SpareDescriptor&) = delete;

    // Takes the next waiting connection of listenFd with the spare and closes it, then takes the
    // spare again. False when there was no spare to give or nothing could be taken.
    bool CloseOneWaiting(int listenFd);

private:
    int fd_ = -1;
};

// The bytes that unfinished messages hold across all connections, against one bound.
class UnfinishedBytes {
public:
    explicit UnfinishedBytes(qint64 limit)
        : limit_(limit)
    {
    }
    bool TryHold(qint64 bytes);
    void Release(qint64 bytes) { held_.fetch_sub(bytes); }
    qint64 Held() const { return held_.load(); }
    qint64 Limit() const { return limit_; }

private:
    const qint64 limit_;
    std::atomic<qint64> held_ = 0;
};

// The share of one message in the bound: it grows to the message's size as its lengths become
// known and goes back when the message has been read. A message of at most kAlwaysAdmittedBytes
// holds nothing and is never refused, so controllers are served while a flood holds the rest.
class MessageShare {
public:
    static constexpr qint64 kAlwaysAdmittedBytes = 64 * 1024;

    explicit MessageShare(UnfinishedBytes& pool)
        : pool_(pool)
    {
    }
    ~MessageShare() { pool_.Release(held_); }
    MessageShare(const MessageShare&) = delete;
    MessageShare& operator=(const MessageShare&) = delete;

    // False when a message of this many bytes would take the pool over its bound.
    bool Cover(qint64 messageBytes);

private:
    UnfinishedBytes& pool_;
    qint64 held_ = 0;
};

// Connections refused for who their peer is, counted per address and reason, so that a peer that
// keeps trying makes one report a period rather than one per attempt: the first refusal is
// reported at once, the ones after it within the period together when the period ends (which
// begins the next one). An address with nothing new at the end of its period is forgotten. At
// most kMostAddresses addresses are told apart; refusals of any further address are counted
// under "other addresses".
class RefusalTally {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMostAddresses = 4096;

    explicit RefusalTally(std::chrono::milliseconds period)
        : period_(period)
    {
    }

    // The line to report now, if any.
    std::optional<QString> Refused(const QString& address, const QString& reason,
                                   Clock::time_point now);
    // The lines of the periods that are over at `now`.
    std::vector<QString> Due(Clock::time_point now);
    // When the next period ends, if one is running.
    std::optional<Clock::time_point> NextDue() const;

private:
    struct Count {
        Clock::time_point periodEnds;
        int since = 0; // refusals after the one that began the period
    };

    const std::chrono::milliseconds period_;
    std::map<std::pair<QString, QString>, Count> counts_; // by address and reason
};
