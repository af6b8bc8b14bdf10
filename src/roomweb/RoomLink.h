#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class RoomLinkConnection;

// The room's last "38#" answer.
struct RoomPoll {
    bool answering = false;   // the last exchange (poll or command) got an answer
    qint64 lastContactMs = 0; // ms since the epoch of the last answer (0: never)
    int songId = 0, length = 0, position = 0, mic = 0;
    QString problem; // why it is not answering ("Connection refused", "No answer within 3 s", ...)
};
Q_DECLARE_METATYPE(RoomPoll)

struct RoomExchange {
    QString command;
    bool answered = false; // the room answered (the answer may be empty)
    QString answer;
    QString problem;      // when not answered: why
    qint64 elapsedMs = 0; // from Send to the answer or the failure
    bool busy = false;    // refused at once: kMaxWaitingCommands waited already
};

// One controller connection to one room, shared by all of roomweb's viewers of that room, on a
// thread of its own: commands in the order they were sent, polls ("38#") at the interval in
// between. Nothing the owner's thread does waits for the room: results come back on the owner's
// thread through its event loop.
//
// Bounds: connecting (the name look-up included) 1.5 s, each answer 3 s. A command fails once
// kCommandBound has passed since Send, whether it waited for the commands and the poll before it
// or for the room; at most kMaxWaitingCommands wait, more are refused at once. The connection is
// kept open between exchanges; one the room closed is opened again, and an exchange that found
// it closed is sent again once on the new one. Polls run one at a time: a room that does not
// answer is asked again an interval after the failed poll ended.
class RoomLink : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kCommandBound{4500}; // connect + answer
    static constexpr int kMaxWaitingCommands = 16;

    RoomLink(int roomId, const QString& keyText, QObject* parent = nullptr);
    // Stops the thread at once, whatever exchange is in progress (a name look-up under way is
    // left to end by itself). The callbacks of commands that have not ended are dropped.
    ~RoomLink() override;

    // host: a name (the room's computer name) or an address; an empty host or port 0: none,
    // and every exchange fails with the reason.
    void SetAddress(const QString& host, quint16 port);
    // 0: no polls; roomweb raises it to 1000 while a page views the room. A shorter interval
    // takes effect at once.
    void SetPollInterval(int ms);
    // done runs on the thread that owns the RoomLink (roomweb's main thread), never on the
    // link's thread, and never within Send.
    void Send(const QString& command, std::function<void(const RoomExchange&)> done);
    RoomPoll LastPoll() const;
    int RoomId() const { return roomId_; }

signals:
    void Polled(const RoomPoll& poll); // after every poll, on the owner's thread

private:
    struct Waiting {
        QString command;
        std::function<void(const RoomExchange&)> done;
        Clock::time_point sent;
    };

    void Run();
    void RunCommand(RoomLinkConnection& connection, Waiting waiting);
    void RunPoll(RoomLinkConnection& connection);
    // The next poll's time; Clock::time_point::max() for none. Under mutex_.
    Clock::time_point NextPollAt() const;
    void Deliver(Waiting waiting, const RoomExchange& exchange);

    const int roomId_;
    const QString keyText_;
    const int stopFd_; // eventfd, readable once the link stops

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    bool stopping_ = false;
    QString host_;
    quint16 port_ = 0;
    int pollIntervalMs_ = 0;
    Clock::time_point lastPollStart_;
    Clock::time_point lastPollEnd_;
    std::deque<Waiting> waiting_;
    RoomPoll lastPoll_;

    std::thread thread_; // last: it starts once the rest is made
};
