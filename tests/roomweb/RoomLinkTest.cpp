// A room's link over real TCP on loopback, against the project's own command server answering
// like a room, and a listening socket that never answers: polls, kept and reopened connections,
// the bounds of a silent room, the queue's bound and order, and a quick stop.
#include "roomweb/RoomLink.h"
#include "wire/MessageServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const QString kKey = QStringLiteral("ZvRoomCtl2026");
const QString kLoopback = QStringLiteral("127.0.0.1");

qint64 MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs the owner's event loop, where the link delivers, until `done` or the limit.
template <class Done> bool ProcessUntil(Done done, std::chrono::milliseconds limit = 5s)
{
    const Clock::time_point end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A room's command server that answers the status poll and echoes a volume, records every
// command it gets, and holds "hold#" until released.
class FakeRoom {
public:
    explicit FakeRoom(quint16 port = 0)
    {
        server_.DefaultPort = port;
        server_.KeyText = kKey;
        server_.OnClientConnect = [this](const QString&) {
            const std::lock_guard lock(mutex_);
            ++connections_;
        };
        server_.OnExecuteRequest = [this](const QString&, const Message& request,
                                          Message& response) { Answer(request.ID, response); };
        server_.Start();
    }
    ~FakeRoom()
    {
        Release();
        server_.Stop();
    }

    quint16 Port() const { return server_.Port(); }
    std::vector<QString> Commands() const
    {
        const std::lock_guard lock(mutex_);
        return commands_;
    }
    // The commands other than polls.
    std::vector<QString> Orders() const
    {
        std::vector<QString> orders;
        for (const QString& command : Commands())
            if (command != "38#")
                orders.push_back(command);
        return orders;
    }
    int Connections() const
    {
        const std::lock_guard lock(mutex_);
        return connections_;
    }
    bool Holding()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [this] { return holding_; });
    }
    void Release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void Answer(const QString& command, Message& response)
    {
        std::unique_lock lock(mutex_);
        commands_.push_back(command);
        if (command == "hold#") {
            holding_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, 10s, [this] { return released_; });
        }
        if (command == "38#")
            response.ID = QStringLiteral("11#42;180;17;35");
        else if (command.startsWith("27#"))
            response.ID = "9#" + command.mid(3);
        else
            response.ID = QStringLiteral("99#");
    }

    MessageServer server_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<QString> commands_;
    int connections_ = 0;
    bool holding_ = false;
    bool released_ = false;
};

// A port that accepts connections in the system's queue, up to `queue`, and never reads or
// answers them. With the queue full, a further connection waits for a place that never comes.
class SilentListener {
public:
    explicit SilentListener(int queue = 16)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t size = sizeof address_;
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, Address(), size) == 0 && listen(fd_, queue) == 0)
            getsockname(fd_, Address(), &size);
    }
    ~SilentListener()
    {
        for (const int fd : queued_)
            close(fd);
        close(fd_);
    }
    quint16 Port() const { return ntohs(address_.sin_port); }
    // Takes a place in the queue; false when none was free.
    bool Queue()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        queued_.push_back(fd);
        const timeval wait = {1, 0}; // bounds the connect
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        return connect(fd, Address(), sizeof address_) == 0;
    }

private:
    sockaddr* Address() { return reinterpret_cast<sockaddr*>(&address_); }

    int fd_ = -1;
    sockaddr_in address_ = {};
    std::vector<int> queued_;
};

quint16 FreePort()
{
    return FakeRoom().Port();
}

// Every exchange a link delivered, in order.
struct Results {
    std::vector<RoomExchange> exchanges;
    std::function<void(const RoomExchange&)> Collect()
    {
        return [this](const RoomExchange& exchange) { exchanges.push_back(exchange); };
    }
    bool Wait(size_t count, std::chrono::milliseconds limit = 5s)
    {
        return ProcessUntil([&] { return exchanges.size() >= count; }, limit);
    }
};

// The polls a link reported, in order.
struct Polls {
    explicit Polls(RoomLink& link)
    {
        QObject::connect(&link, &RoomLink::Polled,
                         [this](const RoomPoll& poll) { seen.push_back(poll); });
    }
    // Waits for a poll after the first `from` that has `answering`.
    const RoomPoll* Wait(bool answering, size_t from = 0, std::chrono::milliseconds limit = 5s)
    {
        const RoomPoll* found = nullptr;
        ProcessUntil(
            [&] {
                for (size_t i = from; i < seen.size() && !found; ++i)
                    if (seen[i].answering == answering)
                        found = &seen[i];
                return found != nullptr;
            },
            limit);
        return found;
    }
    std::vector<RoomPoll> seen;
};

TEST(RoomLinkTest, PollsReportTheStatusOnOneKeptConnectionToANamedHost)
{
    FakeRoom room;
    RoomLink link(7, kKey);
    EXPECT_EQ(link.RoomId(), 7);
    Polls polls(link);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // localhost goes through the name service, which may give ::1 first: the room listens on
    // IPv4 only, so the link must go on to the next address.
    link.SetAddress(QStringLiteral("localhost"), room.Port());
    link.SetPollInterval(100);

    ASSERT_TRUE(ProcessUntil([&] { return polls.seen.size() >= 3; }));
    const RoomPoll& poll = polls.seen.front();
    EXPECT_TRUE(poll.answering) << poll.problem.toStdString();
    EXPECT_EQ(poll.songId, 42);
    EXPECT_EQ(poll.length, 180);
    EXPECT_EQ(poll.position, 17);
    EXPECT_EQ(poll.mic, 35);
    EXPECT_TRUE(poll.problem.isEmpty());
    EXPECT_GE(poll.lastContactMs, before);
    EXPECT_LE(poll.lastContactMs, QDateTime::currentMSecsSinceEpoch());
    EXPECT_GE(link.LastPoll().lastContactMs, polls.seen.back().lastContactMs);
    EXPECT_EQ(room.Connections(), 1);

    // No polls at interval 0: the room hears nothing more.
    link.SetPollInterval(0);
    ProcessUntil([] { return false; }, 150ms);
    const size_t asked = room.Commands().size();
    ProcessUntil([] { return false; }, 300ms);
    EXPECT_EQ(room.Commands().size(), asked);
}

TEST(RoomLinkTest, ARoomWithoutHostOrWithAClosedPortIsNotAnsweringAndComesBackWithinAnInterval)
{
    const quint16 port = FreePort();
    RoomLink link(1, kKey);
    Polls polls(link);
    link.SetPollInterval(150);
    const RoomPoll* noHost = polls.Wait(false);
    ASSERT_TRUE(noHost);
    EXPECT_EQ(noHost->problem, "no host for the room");
    EXPECT_EQ(noHost->lastContactMs, 0);

    link.SetAddress(kLoopback, port);
    ASSERT_TRUE(ProcessUntil(
        [&] { return !polls.seen.empty() && polls.seen.back().problem == "Connection refused"; }));
    EXPECT_FALSE(link.LastPoll().answering);

    FakeRoom room(port);
    const Clock::time_point started = Clock::now();
    const RoomPoll* back = polls.Wait(true, polls.seen.size());
    ASSERT_TRUE(back);
    EXPECT_LT(MsSince(started), 150 + 250);
    EXPECT_EQ(back->songId, 42);
    EXPECT_TRUE(link.LastPoll().answering);
}

TEST(RoomLinkTest, ASilentRoomFailsEachCommandWithinItsBound)
{
    SilentListener silent;
    RoomLink link(2, kKey);
    link.SetAddress(kLoopback, silent.Port());
    Results results;
    const Clock::time_point sent = Clock::now();
    link.Send(QStringLiteral("3#"), results.Collect());
    link.Send(QStringLiteral("7#"), results.Collect());

    ASSERT_TRUE(results.Wait(2, 7s));
    const RoomExchange& first = results.exchanges[0];
    EXPECT_EQ(first.command, "3#");
    EXPECT_FALSE(first.answered);
    EXPECT_EQ(first.problem, "No answer within 3 s");
    EXPECT_GE(first.elapsedMs, 2900);
    EXPECT_LE(first.elapsedMs, 3500);
    // The second waited for the first, and gets what is left of its own bound.
    const RoomExchange& second = results.exchanges[1];
    EXPECT_EQ(second.command, "7#");
    EXPECT_FALSE(second.answered);
    EXPECT_TRUE(second.problem.startsWith("No answer within")) << second.problem.toStdString();
    EXPECT_GE(second.elapsedMs, 4400);
    EXPECT_LE(second.elapsedMs, 4500 + 300);
    EXPECT_LE(MsSince(sent), 4500 + 500);
    EXPECT_FALSE(link.LastPoll().answering);
    EXPECT_FALSE(link.LastPoll().problem.isEmpty());
}

TEST(RoomLinkTest, ARoomThatTakesNoConnectionFailsWithinTheConnectBoundAndAStopEndsTheWait)
{
    SilentListener full(0);
    ASSERT_TRUE(full.Queue()); // the one place of the room's queue
    auto link = std::make_unique<RoomLink>(6, kKey);
    link->SetAddress(kLoopback, full.Port());
    Results results;
    link->Send(QStringLiteral("3#"), results.Collect());
    ASSERT_TRUE(results.Wait(1, 3s));
    EXPECT_FALSE(results.exchanges[0].answered);
    EXPECT_EQ(results.exchanges[0].problem, "No connection within 1.5 s");
    EXPECT_GE(results.exchanges[0].elapsedMs, 1450);
    EXPECT_LE(results.exchanges[0].elapsedMs, 2000);

    link->Send(QStringLiteral("7#"), results.Collect());
    std::this_thread::sleep_for(200ms);
    const Clock::time_point stopping = Clock::now();
    link.reset();
    EXPECT_LT(MsSince(stopping), 300);
    ProcessUntil([] { return false; }, 50ms);
    EXPECT_EQ(results.exchanges.size(), 1u);
}

TEST(RoomLinkTest, TheSeventeenthWaitingCommandIsRefusedAndAStopDropsTheRest)
{
    FakeRoom room;
    Results results;
    auto link = std::make_unique<RoomLink>(3, kKey);
    link->SetAddress(kLoopback, room.Port());
    link->Send(QStringLiteral("hold#"), results.Collect());
    ASSERT_TRUE(room.Holding());
    for (int i = 0; i < RoomLink::kMaxWaitingCommands + 1; ++i)
        link->Send(QStringLiteral("27#%1").arg(i), results.Collect());

    ASSERT_TRUE(results.Wait(1, 500ms));
    ASSERT_EQ(results.exchanges.size(), 1u);
    const RoomExchange& refused = results.exchanges[0];
    EXPECT_TRUE(refused.busy);
    EXPECT_FALSE(refused.answered);
    EXPECT_EQ(refused.command, "27#16");
    EXPECT_FALSE(refused.problem.isEmpty());

    // Stopping ends the wait for the held answer at once; nothing further is delivered.
    const Clock::time_point stopping = Clock::now();
    link.reset();
    EXPECT_LT(MsSince(stopping), 500);
    ProcessUntil([] { return false; }, 100ms);
    EXPECT_EQ(results.exchanges.size(), 1u);
    EXPECT_EQ(room.Orders(), std::vector<QString>{"hold#"});
}

TEST(RoomLinkTest, CommandsRunInTheOrderSentBetweenPolls)
{
    FakeRoom room;
    RoomLink link(4, kKey);
    link.SetAddress(kLoopback, room.Port());
    link.SetPollInterval(100);
    Results results;
    std::vector<QString> sent;
    for (int volume : {10, 80, 0, 55, 100, 3}) {
        sent.push_back(QStringLiteral("27#%1").arg(volume));
        link.Send(sent.back(), results.Collect());
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(results.Wait(sent.size()));
    EXPECT_EQ(room.Orders(), sent);
    for (size_t i = 0; i < sent.size(); ++i) {
        const RoomExchange& exchange = results.exchanges[i];
        EXPECT_EQ(exchange.command, sent[i]);
        EXPECT_TRUE(exchange.answered) << exchange.problem.toStdString();
        EXPECT_EQ(exchange.answer, "9#" + sent[i].mid(3));
        EXPECT_FALSE(exchange.busy);
    }
    EXPECT_EQ(room.Connections(), 1);
}

TEST(RoomLinkTest, AConnectionTheRoomClosedIsReopenedForTheCommandAndThePoll)
{
    const quint16 port = FreePort();
    RoomLink link(5, kKey);
    Polls polls(link);
    link.SetAddress(kLoopback, port);
    Results results;
    auto room = std::make_unique<FakeRoom>(port);
    link.Send(QStringLiteral("7#"), results.Collect());
    ASSERT_TRUE(results.Wait(1));
    ASSERT_TRUE(results.exchanges[0].answered);

    // The room restarts, which closes the kept connection: the command is answered all the same.
    room.reset();
    room = std::make_unique<FakeRoom>(port);
    link.Send(QStringLiteral("8#"), results.Collect());
    ASSERT_TRUE(results.Wait(2));
    EXPECT_TRUE(results.exchanges[1].answered) << results.exchanges[1].problem.toStdString();
    EXPECT_EQ(results.exchanges[1].answer, "99#");
    EXPECT_EQ(room->Orders(), std::vector<QString>{"8#"});

    // And again for a poll: the first poll after the restart is answered.
    room.reset();
    room = std::make_unique<FakeRoom>(port);
    link.SetPollInterval(100);
    ASSERT_TRUE(ProcessUntil([&] { return !polls.seen.empty(); }));
    EXPECT_TRUE(polls.seen.front().answering) << polls.seen.front().problem.toStdString();
    EXPECT_EQ(room->Connections(), 1);
}

} // namespace
