// The command server and its client over real TCP on loopback: events, framing, refusals, the
// bounds that keep a flood from taking the room, and the documented message format.
#include "wire/MessageServer.h"
#include "platform/ProcessLimits.h"
#include "shared/SystemFailure.h"
#include "support/QtPrinters.h"
#include "support/TestPlayer.h"
#include "wire/ControllerClient.h"
#include "wire/MessageFrame.h"
#include "wire/SocketIo.h"
#include "wire/Xtea.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The key text that the server and its clients share unless a test passes another one to
// Connect().
const QString kKey = QStringLiteral("ZvRoomCtl2026");

struct ServerEvent {
    QString kind; // "connect", "disconnect", "error", "refused"
    QString id;
    int code = 0;
    QString text;
};

// The server's events as they arrive from its threads, with a wait for the one a test expects.
class EventLog {
public:
    void Add(ServerEvent event)
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    // The index that the next event will get. Take it before the action under test, then pass it
    // as `from`: events that arrive before the wait begins are still found, and older ones are
    // left out.
    size_t Mark() const
    {
        const std::lock_guard lock(mutex_);
        return events_.size();
    }
    // The nth event from index `from` on that matches, waiting up to `wait` for it.
    std::optional<ServerEvent> WaitFor(const std::function<bool(const ServerEvent&)>& matches,
                                       size_t from = 0, int nth = 1,
                                       std::chrono::milliseconds wait = 5s)
    {
        std::unique_lock lock(mutex_);
        std::optional<ServerEvent> found;
        // The predicate scans from `from` again at every wake-up, so `seen` starts at 0 each time
        // and events logged before the call count as well. With nth = 2 and matches at indexes 3
        // and 7, the event at 7 is returned.
        changed_.wait_for(lock, wait, [&] {
            int seen = 0;
            for (size_t i = from; i < events_.size(); ++i)
                if (matches(events_[i]) && ++seen == nth) {
                    // Copied while the lock is held, because a later push_back may move the
                    // vector's elements.
                    found = events_[i];
                    return true;
                }
            return false;
        });
        // Empty when the time ran out without the nth match.
        return found;
    }
    // Does not wait: it counts what has arrived so far, so callers first wait for something that
    // comes after the events they count.
    int Count(const std::function<bool(const ServerEvent&)>& matches, size_t from = 0) const
    {
        const std::lock_guard lock(mutex_);
        return int(std::count_if(events_.begin() + qsizetype(from), events_.end(), matches));
    }
    // A copy, so that a test can look through it while server threads go on adding events.
    std::vector<ServerEvent> Snapshot() const
    {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ServerEvent> events_;
};

auto Kind(const QString& kind)
{
    // Captures by value, since the returned matcher outlives the argument.
    return [kind](const ServerEvent& event) { return event.kind == kind; };
}

// Without a client identifier this matches errors that belong to no admitted connection, as the
// tests below expect for ECONNREFUSED and EMFILE.
auto Error(int code, const QString& clientId = QString())
{
    return [code, clientId](const ServerEvent& event) {
        return event.kind == "error" && event.code == code && event.id == clientId;
    };
}

// A connection that sends nothing, made without name lookups; -1 when it cannot be made.
int ConnectPlain(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A failed socket() skips the connect, and its -1 is returned as it is.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A connection from `source`, a loopback address (Linux answers on the whole of 127.0.0.0/8), so
// that one machine can be several peers; -1 when it cannot be made.
int ConnectFrom(const char* source, quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (fd >= 0 && (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends one command on a connection of ConnectFrom and returns the answer's ID; nothing when the
// server closed or reset the connection instead of answering.
std::optional<QString> AskOn(int fd, const QString& command)
try {
    const DataBlockFilters filters(kKey);
    if (!TrySendAll(fd, MessageFrame::Encode(Message{command, {}}, filters)))
        return std::nullopt;
    QByteArray length;
    if (ReadExactly(fd, -1, MessageFrame::kLengthBytes, length, 5000) != ReadEnd::Complete)
        return std::nullopt;
    QByteArray id;
    const qint64 idBytes = MessageFrame::DecodeLength(length);
    if (idBytes < 0 || ReadExactly(fd, -1, idBytes, id, 5000) != ReadEnd::Complete)
        return std::nullopt;
    length.clear();
    if (ReadExactly(fd, -1, MessageFrame::kLengthBytes, length, 5000) != ReadEnd::Complete ||
        SkipExactly(fd, -1, MessageFrame::DecodeLength(length), kNoDeadline) != ReadEnd::Complete)
        return std::nullopt;
    return MessageFrame::DecodeId(id);
} catch (const ConnectionError&) {
    return std::nullopt; // reset by the server
}

// The server closed the connection without a word, within five seconds.
bool ClosedByServer(int fd)
{
    pollfd wait = {fd, POLLIN, 0};
    char byte = 0;
    // recv gives 0 for an orderly close and a negative value for a reset; one byte of data makes
    // the result false, since the server was to say nothing.
    return poll(&wait, 1, 5000) == 1 && recv(fd, &byte, 1, 0) <= 0;
}

// The listing itself holds a descriptor open while it is read and so counts it. The number is
// meant for comparing two calls, not as an exact count.
int OpenDescriptors()
{
    const auto listed = std::filesystem::directory_iterator("/proc/self/fd");
    return int(std::distance(begin(listed), end(listed)));
}

// The soft descriptor limit under which exactly `wanted` more descriptors can be opened.
rlim_t LimitLeavingFree(int wanted)
{
    int fd = 0;
    for (int found = 0;; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && ++found == wanted)
            break;
    // The limit is one more than the highest number allowed: 14 in that example, which leaves 10,
    // 11 and 13 to be opened.
    return rlim_t(fd) + 1;
}

// Lowers this process's soft descriptor limit and puts the old one back at the end.
class LoweredDescriptorLimit {
public:
    explicit LoweredDescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        // The hard limit stays as it was, because an unprivileged process could not raise it again
        // to restore the old state.
        const rlimit lowered = {soft, saved_.rlim_max};
        lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    // Runs on an early return from a failed ASSERT as well, so later tests in this process get
    // their descriptors back.
    ~LoweredDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool Lowered() const { return lowered_; }
    rlim_t Hard() const { return saved_.rlim_max; }

private:
    rlimit saved_ = {};
    bool lowered_ = false;
};

// Bytes that no filter can compress.
QByteArray RandomBytes(qsizetype words)
{
    // The size is given in 32-bit words: 25000 words make 100000 bytes.
    QByteArray bytes(words * 4, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), words);
    return bytes;
}

// A server on a free port whose handler echoes: the answer is "echo:" + the command, every value
// comes back, and "String" holds the answer. "gather#" waits until four requests are inside
// the handler at once; "hold#" stays inside until Release(); "fail#" makes the handler raise.
class MessageServerTest : public ::testing::Test {
protected:
    void StartServer(int readTimeoutMs = 1500, bool closeIdle = false)
    {
        server.KeyText = kKey;
        server.ReadTimeoutMs = readTimeoutMs;
        server.CloseIdleConnections = closeIdle;
        server.OnClientConnect = [this](const QString& id) { events.Add({"connect", id, 0, {}}); };
        server.OnClientDisconnect = [this](const QString& id) {
            events.Add({"disconnect", id, 0, {}});
        };
        server.OnServerError = [this](const QString& id, int code, const QString& text) {
            events.Add({"error", id, code, text});
        };
        server.OnPeerRefused = [this](const QString& text) {
            events.Add({"refused", {}, 0, text});
        };
        server.OnExecuteRequest = [this](const QString&, const Message& request,
                                         Message& response) { Handle(request, response); };
        server.Start();
    }

    void Handle(const Message& request, Message& response)
    {
        // Counted before any branch, so a request whose handler raises counts too, while one that
        // the server refuses by itself leaves the number alone.
        ++handled;
        if (request.ID == QStringLiteral("fail#"))
            throw Failure(QStringLiteral("handler failed"));
        if (request.ID == QStringLiteral("gather#")) {
            std::unique_lock lock(gatherMutex_);
            // Not lowered again on the way out: once four have come in, the condition stays true
            // for those still waking up and for later requests.
            ++inside_;
            gathered_.notify_all();
            const bool all = gathered_.wait_for(lock, 5s, [this] { return inside_ >= 4; });
            // The answer tells the client whether the four really met; "alone" means that the five
            // seconds passed first.
            response.ID = all ? QStringLiteral("gathered") : QStringLiteral("alone");
            return;
        }
        if (request.ID == QStringLiteral("hold#")) {
            std::unique_lock lock(gatherMutex_);
            ++holding_;
            gathered_.notify_all();
            // The ten seconds bound the stay of a handler thread when a test fails before it calls
            // Release().
            gathered_.wait_for(lock, 10s, [this] { return released_; });
            response.ID = QStringLiteral("held");
            return;
        }
        // The values are copied before "String" is written, since this assignment replaces the
        // whole of response.Data.
        response.Data = request.Data;
        response.ID = QStringLiteral("echo:") + request.ID;
        response.Data.WriteText(QStringLiteral("String"), response.ID);
    }

    std::unique_ptr<ControllerClient> Connect(const QString& key = kKey)
    {
        auto client = std::make_unique<ControllerClient>(key, 5000);
        client->Connect(QStringLiteral("127.0.0.1"), server.Port());
        return client;
    }

    // The connection that the next client makes; its identifier from its connect event.
    std::pair<std::unique_ptr<ControllerClient>, QString> ConnectKnown()
    {
        // The mark is taken before the connection is made, so its event cannot be missed. The
        // identifier is the right one only while no other client connects at the same time.
        const size_t mark = events.Mark();
        auto client = Connect();
        const auto connected = events.WaitFor(Kind("connect"), mark);
        // The identifier is empty when no connect event came in time; tests that depend on it
        // assert that it is not.
        return {std::move(client), connected ? connected->id : QString()};
    }

    // Waits until `count` "hold#" requests are inside the handler.
    bool Holding(int count)
    {
        std::unique_lock lock(gatherMutex_);
        // holding_ counts every "hold#" request that has come in so far and is not lowered, so
        // `count` is the total since the fixture was made.
        return gathered_.wait_for(lock, 5s, [&] { return holding_ >= count; });
    }
    void Release()
    {
        const std::lock_guard lock(gatherMutex_);
        // Stays set, so a "hold#" request that arrives after the release is answered without a
        // wait.
        released_ = true;
        gathered_.notify_all();
    }

    EventLog events;
    MessageServer server;
    // Atomic because handler threads raise it while the test thread reads it.
    std::atomic<int> handled = 0;

private:
    std::mutex gatherMutex_;
    std::condition_variable gathered_;
    int inside_ = 0;
    int holding_ = 0;
    bool released_ = false;
};

TEST_F(MessageServerTest, ConnectAndDisconnectGiveTwoEventsWithOneIdentifier)
{
    StartServer();
    // The client is a temporary and is destroyed at the end of this statement.
    Connect()->Disconnect();
    const auto disconnected = events.WaitFor(Kind("disconnect"));
    ASSERT_TRUE(disconnected);
    const auto all = events.Snapshot();
    // Exactly two events: an orderly goodbye is not reported as an error.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind, "connect");
    EXPECT_EQ(all[0].id, disconnected->id);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(all[0].id).hasMatch())
        << all[0].id.toStdString();

    // Each connection has an identifier of its own.
    Connect()->Disconnect();
    // Starts at index 2 to pass over the two events of the first connection.
    const auto second = events.WaitFor(Kind("disconnect"), 2);
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, all[0].id);
}

TEST_F(MessageServerTest, RoundTripsCommandsAndValuesThroughControllerClient)
{
    StartServer();
    auto client = Connect();
    // A command travels alone in the ID: its data block is empty (length 0) and it is served.
    EXPECT_EQ(client->Command(QStringLiteral("37#123")), QStringLiteral("echo:37#123"));
    // An empty ID is a command too and reaches the handler.
    EXPECT_EQ(client->Command(QString()), QStringLiteral("echo:"));

    Message request;
    // Mixes ASCII, a character that fits one UTF-16 unit and one that needs a surrogate pair, so
    // that counting characters as bytes or cutting a pair would show.
    request.ID = QStringLiteral("0#Bengawan Solo \u266A ") + QString::fromUcs4(U"\U0001F3A4");
    request.Data.WriteText(QStringLiteral("Title"), QStringLiteral("Kr\u00F6te \u266A"));
    request.Data.WriteInteger(QStringLiteral("Count"), -1234567890123);
    // The length is given because the bytes begin with a zero, at which a plain C string would
    // end.
    request.Data.WriteBytes(QStringLiteral("Raw"), QByteArray("\0\x01\xFF", 3));
    request.Data.WriteText(QStringLiteral("Long"), QString(100000, QLatin1Char('x')));
    const Message response = client->Execute(request);
    EXPECT_EQ(response.ID, QStringLiteral("echo:") + request.ID);
    EXPECT_EQ(response.Data.ReadText(QStringLiteral("String")), response.ID);
    EXPECT_EQ(response.Data.ReadText(QStringLiteral("Title")), QStringLiteral("Kr\u00F6te \u266A"));
    EXPECT_EQ(response.Data.ReadInteger(QStringLiteral("Count")), -1234567890123);
    EXPECT_EQ(response.Data.ReadBytes(QStringLiteral("Raw")), QByteArray("\0\x01\xFF", 3));
    EXPECT_EQ(response.Data.ReadText(QStringLiteral("Long")).size(), 100000);

    // Values under another key text do not decode: the room refuses them and goes on.
    auto stranger = Connect(QStringLiteral("not the room's key"));
    // The request must carry values for this: a bare command has an empty data block, which leaves
    // nothing to decode under the wrong key.
    EXPECT_THROW(stranger->Execute(request), RequestRefused);
    EXPECT_EQ(client->Command(QStringLiteral("2#")), QStringLiteral("echo:2#"));
}

TEST_F(MessageServerTest, IdleConnectionReportsReadTimeOutEachPeriod)
{
    for (const bool closeIdle : {false, true}) {
        SCOPED_TRACE(closeIdle ? "closing idle connections" : "keeping idle connections");
        // On the second pass this ends the server of the first, which must stop before it can
        // start with other settings.
        server.Stop();
        StartServer(200, closeIdle);
        // The log is kept over both passes, so the waits below begin at this pass's own events.
        const size_t mark = events.Mark();
        auto client = Connect();
        const auto connected = events.WaitFor(Kind("connect"), mark);
        ASSERT_TRUE(connected);
        auto timedOut = [&](const ServerEvent& event) {
            return event.kind == "error" && event.id == connected->id && event.code == ETIMEDOUT &&
                   event.text == QStringLiteral("Read timed out.");
        };
        ASSERT_TRUE(events.WaitFor(timedOut, mark));
        if (closeIdle) {
            EXPECT_TRUE(events.WaitFor(Kind("disconnect"), mark));
            // The server has ended the connection, so the next command must fail rather than be
            // answered.
            EXPECT_THROW(client->Command(QStringLiteral("1#")), Failure);
        } else {
            // Asks for the second match from the same mark; one report alone would not show that
            // the wait starts over.
            EXPECT_TRUE(events.WaitFor(timedOut, mark, 2)) << "each period reports again";
            // Two reported time-outs have not harmed the connection: it still serves a command.
            EXPECT_EQ(client->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
        }
    }
}

TEST_F(MessageServerTest, ServesSeveralClientsAtTheSameTime)
{
    StartServer();
    // Four requests held inside the handler at once can only happen on four threads.
    std::vector<std::thread> clients;
    // Sized before the threads start and not resized later. Each thread writes its own element, so
    // no lock is needed, and join() makes the results visible here.
    std::vector<QString> answers(4);
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&, i] {
            ControllerClient client(kKey, 10000);
            client.Connect(QStringLiteral("127.0.0.1"), server.Port());
            answers[i] = client.Command(QStringLiteral("gather#"));
            // Fifty further commands check that answers do not cross between connections: thread 2
            // sends "2#7" in round 7 and accepts nothing but "echo:2#7". The first wrong answer
            // changes answers[i], which ends the loop.
            for (int n = 0; n < 50 && answers[i] == QStringLiteral("gathered"); ++n)
                if (client.Command(QStringLiteral("%1#%2").arg(i).arg(n)) !=
                    QStringLiteral("echo:%1#%2").arg(i).arg(n))
                    answers[i] = QStringLiteral("mixed up");
        });
    for (auto& thread : clients)
        thread.join();
    for (const QString& answer : answers)
        EXPECT_EQ(answer, QStringLiteral("gathered"));
}

TEST_F(MessageServerTest, PortInUseFailsWithTheSystemsMessage)
{
    StartServer();
    MessageServer second;
    second.KeyText = kKey;
    // Asks for the very port on which the first server is already listening.
    second.DefaultPort = server.Port();
    try {
        second.Start();
        FAIL() << "a second server started on a port in use";
    } catch (const Failure& failure) {
        EXPECT_TRUE(FailureMessage(failure).contains(SystemMessage(EADDRINUSE))) << failure.what();
    }
    // A failed start must leave the object stopped, since the same object is started again below.
    EXPECT_FALSE(second.Listening());
    EXPECT_THROW(server.Start(), Failure) << "never two servers on one object";
    // Neither failed start has disturbed the server that was running.
    EXPECT_EQ(Connect()->Command(QStringLiteral("GO#")), QStringLiteral("echo:GO#"));

    // Once stopped, the port is free again for the next server.
    const quint16 port = server.Port();
    // The port was read just before this, while the server still had it.
    server.Stop();
    second.Start();
    EXPECT_EQ(second.Port(), port);
}

TEST_F(MessageServerTest, MalformedRequestsAreRefusedWhileOthersAreServed)
{
    using namespace MessageFrame;
    StartServer();
    // Uses the server's own key, so that blocks built with it get through the cipher and fail on
    // what they contain.
    const DataBlockFilters filters(kKey);
    // Lays out a whole message: ID length, ID, data length, data. The lengths take 8 bytes each,
    // so "1#" with no data gives 8 + 4 + 8 = 20 bytes.
    auto frame = [](const QByteArray& id, const QByteArray& data) {
        return EncodeLength(id.size()) + id + EncodeLength(data.size()) + data;
    };
    const QByteArray command = EncodeId(QStringLiteral("1#"));
    MessageData bomb; // inflates far beyond the bound
    bomb.WriteText(QStringLiteral("String"), QString(kMaxFrameBytes + 1, QLatin1Char('0')));

    // After a message that was read to its end, the server knows where the next one begins and can
    // go on. After a length it cannot accept, or a message that stops half way, it does not, so
    // the connection has to close.
    enum class Then { StaysOpen, Closes };
    // Some of the cases in numbers: "frame falls silent" promises 2 bytes of ID and sends 1, so it
    // ends in the read time-out. "Frame cut by the peer" is 23 bytes less 2, which leaves 1 of its
    // 3 data bytes. "Odd UTF-16 length" has a 3-byte ID, which is not a whole number of 2-byte
    // units. "Values count beyond the block" announces 1000 values and holds none.
    const struct {
        const char* name;
        QByteArray bytes;
        bool closeAfterSending;
        int code;
        Then then;
        // False where the client has hung up itself and can no longer receive an answer.
        bool refused; // the -1 answer arrives
    } cases[] = {
        {"negative ID length", EncodeLength(-5), false, EMSGSIZE, Then::Closes, true},
        {"huge ID length", EncodeLength(qint64(1) << 40), false, EMSGSIZE, Then::Closes, true},
        {"huge data length", command + EncodeLength(kMaxFrameBytes), false, EMSGSIZE, Then::Closes,
         true},
        {"negative data length", command + EncodeLength(-1), false, EMSGSIZE, Then::Closes, true},
        {"frame falls silent", EncodeLength(2) + "1", false, ETIMEDOUT, Then::Closes, true},
        {"frame cut by the peer", frame(command, "abc").chopped(2), true, EBADMSG, Then::Closes,
         false},
        {"odd UTF-16 length", frame("1#1", {}), false, EBADMSG, Then::StaysOpen, true},
        {"unpaired surrogate", frame(QByteArray("\x00\xD8\x31\x00", 4), {}), false, EBADMSG,
         Then::StaysOpen, true},
        {"garbage data block", frame(command, QByteArray(40, '\x5A')), false, EBADMSG,
         Then::StaysOpen, true},
        {"values count beyond the block",
         frame(command, filters.Encode(QByteArray("\0\0\x03\xE8", 4))), false, EBADMSG,
         Then::StaysOpen, true},
        {"inflates over the bound", frame(command, filters.Encode(bomb.Serialize())), false,
         EBADMSG, Then::StaysOpen, true},
        {"handler raises", frame(EncodeId(QStringLiteral("fail#")), {}), false, 0, Then::StaysOpen,
         true},
    };

    // Stays connected through all the cases and is asked after each one, to show that one client's
    // bad message does not touch another's connection.
    auto bystander = Connect();
    const auto bystanderConnected = events.WaitFor(Kind("connect"));
    ASSERT_TRUE(bystanderConnected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = events.Mark();
        auto client = Connect();
        const auto connected = events.WaitFor(
            [&](const ServerEvent& event) {
                return event.kind == "connect" && event.id != bystanderConnected->id;
            },
            mark);
        ASSERT_TRUE(connected);
        client->SendRaw(c.bytes);
        if (c.closeAfterSending)
            client->Disconnect();
        if (c.refused) {
            EXPECT_THROW(client->Receive(), RequestRefused);
        }
        // Matched by identifier alone; the code is compared afterwards, so a wrong code shows up
        // as such and not as a missing event.
        const auto error = events.WaitFor(
            [&](const ServerEvent& event) {
                return event.kind == "error" && event.id == connected->id;
            },
            mark);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code) << error->text.toStdString();
        if (c.then == Then::StaysOpen) {
            // A good command right behind the refused one also shows that the server consumed the
            // bad message exactly: a byte too many or too few would spoil this one.
            EXPECT_EQ(client->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
        } else if (client->Connected()) {
            // Skipped for a client that already knows it is disconnected, as after its own
            // Disconnect().
            EXPECT_THROW(client->Receive(), ConnectionError);
        }
        EXPECT_EQ(bystander->Command(QStringLiteral("GI#")), QStringLiteral("echo:GI#"));
    }
}

TEST_F(MessageServerTest, ConnectionsOverTheBoundAreClosedAtOnceAndReportedOncePerBurst)
{
    server.MaxConnections = 3;
    StartServer(60000); // no served controller idles a whole read time-out to make room
    std::vector<std::unique_ptr<ControllerClient>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(Connect());
        // connect() can succeed before the server has accepted the connection; an answered command
        // shows that this one is admitted and counts towards the bound.
        EXPECT_EQ(served.back()->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
    }
    // Returns nothing, as ASSERT_GE needs in order to leave the lambda.
    const auto expectClosedAtOnce = [this] {
        const int fd = ConnectPlain(server.Port());
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(ClosedByServer(fd));
        close(fd);
    };
    const size_t burst = events.Mark();
    for (int i = 0; i < 4; ++i)
        expectClosedAtOnce();

    // One served controller leaves: the next one is admitted, which ends the burst.
    served.erase(served.begin());
    // The server learns of the departure on its own threads. Connecting before the count has
    // dropped could still meet a full house and be refused.
    ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == 2; }));
    served.push_back(Connect());
    EXPECT_EQ(served.back()->Command(QStringLiteral("2#")), QStringLiteral("echo:2#"));
    EXPECT_EQ(events.Count(Error(ECONNREFUSED), burst), 1) << "one report for the whole burst";
    expectClosedAtOnce();
    // The second match from the same mark: the first is the report on the burst of four, the
    // second belongs to the refusal just above.
    EXPECT_TRUE(events.WaitFor(Error(ECONNREFUSED), burst, 2)) << "a new burst is reported again";

    served.clear();
    ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == 0; }));
    // Emptied after two bursts, the server still admits and serves as usual.
    EXPECT_EQ(Connect()->Command(QStringLiteral("3#")), QStringLiteral("echo:3#"));
}

TEST_F(MessageServerTest, SilentConnectionsAtTheBoundMakeRoomForControllersOnceIdleAReadTimeOut)
{
    server.MaxConnections = 3;
    StartServer(300);
    // Sent with SendRaw(), which does not wait for the answer, so the test thread can go on while
    // the handler holds the request.
    const QByteArray hold =
        MessageFrame::Encode(Message{QStringLiteral("hold#"), {}}, DataBlockFilters(kKey));
    const auto connectSilent = [this] {
        const size_t mark = events.Mark();
        const int fd = ConnectPlain(server.Port());
        const auto connected = events.WaitFor(Kind("connect"), mark);
        return std::pair{fd, connected ? connected->id : QString()};
    };
    const auto stillOpen = [](int fd) {
        pollfd wait = {fd, POLLIN, 0};
        // A poll without waiting that reports nothing: no data, no close and no error on this
        // connection.
        return poll(&wait, 1, 0) == 0;
    };
    // The bound: two silent connections, the first the older, and a controller inside a request.
    const auto [older, olderId] = connectSilent();
    const auto [newer, newerId] = connectSilent();
    ASSERT_FALSE(olderId.isEmpty());
    ASSERT_FALSE(newerId.isEmpty());
    auto busy = Connect();
    busy->SendRaw(hold);
    // Waits until the request is inside the handler; until then this connection might itself pass
    // for an idle one.
    ASSERT_TRUE(Holding(1));
    // Both silent ones have been idle a whole read time-out once each has reported it.
    ASSERT_TRUE(events.WaitFor(Error(ETIMEDOUT, olderId)));
    ASSERT_TRUE(events.WaitFor(Error(ETIMEDOUT, newerId)));

    // Each controller that arrives is served in place of the silent connection idle longest.
    std::vector<std::unique_ptr<ControllerClient>> arrived;
    // The older connection comes first because it has been idle longest, so it is the one expected
    // to give way to the first newcomer.
    for (const auto& silent : {std::pair{older, olderId}, std::pair{newer, newerId}}) {
        const int fd = silent.first;
        const QString id = silent.second;
        const size_t mark = events.Mark();
        arrived.push_back(Connect());
        EXPECT_EQ(arrived.back()->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
        EXPECT_TRUE(ClosedByServer(fd));
        // The error names the connection that was closed, not the newcomer, and the disconnect
        // event checked below follows as for other connections.
        const auto closed = events.WaitFor(Error(ECONNABORTED, id), mark);
        ASSERT_TRUE(closed);
        EXPECT_TRUE(closed->text.endsWith(QStringLiteral("to make room for a new connection")))
            << closed->text.toStdString();
        EXPECT_TRUE(events.WaitFor(
            [&](const ServerEvent& event) { return event.kind == "disconnect" && event.id == id; },
            mark));
        // Looked at on the first round only, since the newer connection is the next to go.
        if (fd == older) {
            EXPECT_TRUE(stillOpen(newer)) << "only the one idle longest makes room";
        }
        // The newcomer goes busy, so that no connection is idle when the next one comes.
        arrived.back()->SendRaw(hold);
        // The controller `busy` holds one request and each newcomer adds one, so this waits for 2
        // and then for 3.
        ASSERT_TRUE(Holding(int(arrived.size()) + 1));
    }
    close(older);
    close(newer);

    // With every connection inside a request, a newcomer is refused as before.
    const size_t mark = events.Mark();
    // All three places are now taken by requests inside the handler, so there is no idle
    // connection to give up.
    const int refused = ConnectPlain(server.Port());
    ASSERT_GE(refused, 0);
    EXPECT_TRUE(ClosedByServer(refused));
    close(refused);
    EXPECT_TRUE(events.WaitFor(Error(ECONNREFUSED), mark));
    // The refusal has been logged by now, and no connection was closed to make room for it.
    EXPECT_EQ(events.Count(Error(ECONNABORTED), mark), 0);

    Release();
    // The held requests still get their answers on their own connections, so making room did not
    // cut a connection that was at work.
    EXPECT_EQ(busy->Receive().ID, QStringLiteral("held"));
    for (const auto& client : arrived)
        EXPECT_EQ(client->Receive().ID, QStringLiteral("held"));
}

TEST_F(MessageServerTest, RunningOutOfDescriptorsIsSurvivedAndEndedConnectionsGiveTheirsBack)
{
    StartServer();
    constexpr int kFlood = 10;
    // Whatever connections open once for good or for a moment (random numbers; the allocator
    // reads the processor count from a file the first time many threads want memory at once) is
    // done before the count: more connections than the flood, served at the same time.
    {
        std::vector<std::unique_ptr<ControllerClient>> warmUp;
        for (int i = 0; i <= kFlood; ++i)
            warmUp.push_back(Connect());
        // Eleven connections open together, one more than the flood, so that the server reaches
        // its largest size before anything is counted.
        ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == kFlood + 1; }));
        for (const auto& client : warmUp)
            EXPECT_EQ(client->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
    }
    // The warm-up clients are destroyed at the end of the block, but the server closes its side a
    // little later; counting earlier would make `before` too high.
    ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == 0; }));
    const int before = OpenDescriptors();

    // Each connection takes two descriptors of this process: the test's side and the server's.
    LoweredDescriptorLimit limit(LimitLeavingFree(2 * kFlood + 1));
    // Room for 21 more descriptors: 2 x 10 for the flood and 1 for the late client. With one more,
    // the server could accept the late client; with one fewer, the test could not open it.
    ASSERT_TRUE(limit.Lowered());
    std::vector<int> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(ConnectPlain(server.Port()));
        ASSERT_GE(flood.back(), 0) << SystemMessage(errno).toStdString();
    }
    // The server must have taken its ten descriptors before the late client takes the last one;
    // otherwise a connection of the flood would be the one left without.
    ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == kFlood; }));

    // The last descriptor goes to one more controller: the server has none for its side.
    const size_t mark = events.Mark();
    // Succeeds although the server has no descriptor left, because the kernel completes the
    // connection before the server accepts it.
    const int late = ConnectPlain(server.Port());
    ASSERT_GE(late, 0) << SystemMessage(errno).toStdString();
    EXPECT_TRUE(events.WaitFor(Error(EMFILE), mark));
    EXPECT_TRUE(ClosedByServer(late)) << "closed at once, not left waiting";
    close(late);

    // Connections that end give their descriptors back without waiting for another accept.
    for (const int fd : flood)
        close(fd);
    // The same number as before means that both sides of each connection were closed; the late
    // client's was closed above.
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() == before; }, 5000))
        << OpenDescriptors() << " open, " << before << " before the flood";
    EXPECT_EQ(Connect()->Command(QStringLiteral("2#")), QStringLiteral("echo:2#"));
    // One report for the whole shortage, not one for each attempt to accept.
    EXPECT_EQ(events.Count(Error(EMFILE), mark), 1);

    // Called while the lowered limit is still in force, so there is something to raise. The old
    // soft limit comes back when `limit` is destroyed.
    EXPECT_EQ(RaiseDescriptorLimit(), limit.Hard());
}

TEST_F(MessageServerTest, SlowSenderIsCutOffAtTheMessageDeadlineWhileIdleOnesStay)
{
    using namespace MessageFrame;
    StartServer(500);
    auto [idle, idleId] = ConnectKnown();
    auto [slow, slowId] = ConnectKnown();
    ASSERT_FALSE(slowId.isEmpty());
    const QByteArray id = EncodeId(QStringLiteral("1#") + QString(18, QLatin1Char('x')));
    // The ID has 20 characters, which is 40 bytes, so the message is 8 + 40 + 8 = 56 bytes long.
    // At one byte every 100 ms that makes the 5.6 s.
    const QByteArray frame = EncodeLength(id.size()) + id + EncodeLength(0);

    // One byte every 100 ms: every wait is short, but the whole would take 5.6 s.
    const size_t mark = events.Mark();
    const auto started = std::chrono::steady_clock::now();
    std::optional<ServerEvent> cut;
    for (qsizetype sent = 0; sent < frame.size() && !cut; ++sent) {
        try {
            // Sending fails once the server has closed the connection, which may be noticed here
            // before the event has been seen.
            slow->SendRaw(frame.mid(sent, 1));
        } catch (const ConnectionError&) {
            break;
        }
        // Sets the pace as well as checking: without a match it takes the 100 ms between two
        // bytes, and with one it ends the loop.
        cut = events.WaitFor(Error(ETIMEDOUT, slowId), mark, 1, 100ms);
    }
    // For a loop that ended on a failed send or ran out of bytes: the event may still be on its
    // way.
    if (!cut)
        cut = events.WaitFor(Error(ETIMEDOUT, slowId), mark);
    ASSERT_TRUE(cut) << "the message was never cut off";
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // A little below the 500 ms set above, to allow for timing differences. The upper bound lies
    // far below 5.6 s, so waiting for the whole message would fail.
    EXPECT_GE(elapsed, 450ms);
    EXPECT_LT(elapsed, 2s);
    // The refusal is read first, and only the next read finds the connection closed.
    EXPECT_THROW(slow->Receive(), RequestRefused);
    EXPECT_THROW(slow->Receive(), ConnectionError) << "closed after the -1 answer";

    // The idle connection reports the same error code but is not in the middle of a message, so it
    // stays open and the command below is served.
    EXPECT_TRUE(events.WaitFor(Error(ETIMEDOUT, idleId)));
    EXPECT_EQ(idle->Command(QStringLiteral("2#")), QStringLiteral("echo:2#"));
}

TEST_F(MessageServerTest, CommandsOverTheLengthBoundAreRefusedUnreadAndTheConnectionGoesOn)
{
    StartServer(5000);
    auto [client, clientId] = ConnectKnown();
    // The bound counts characters of the command, not bytes. The last case has two bytes to a
    // character, so its ID fills kMaxFrameBytes exactly.
    const struct {
        const char* name;
        int characters;
        bool withValues;
        bool refused;
    } cases[] = {
        {"at the bound", 4096, false, false},
        {"one over the bound", 4097, false, true},
        {"over the bound with values", 5000, true, true},
        {"four MiB of #", int(MessageFrame::kMaxFrameBytes / 2), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = events.Mark();
        // A copy of the counter, since it goes on rising through all the cases.
        const int handledBefore = handled;
        Message request;
        request.ID = QString(c.characters, QLatin1Char('#'));
        // 100000 bytes that stay large in the message, so that a refusal has a long data block to
        // pass over as well as the ID.
        if (c.withValues)
            request.Data.WriteBytes(QStringLiteral("Raw"), RandomBytes(25000));
        if (c.refused)
            EXPECT_THROW(client->Execute(request), RequestRefused);
        else
            EXPECT_EQ(client->Execute(request).ID, QStringLiteral("echo:") + request.ID);
        // Answered on the same connection, which needs the server to have passed over all of the
        // refused message.
        EXPECT_EQ(client->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));

        // The short command is handled in each case and gives 1; the long one adds 1 only when it
        // is accepted.
        EXPECT_EQ(handled - handledBefore, c.refused ? 1 : 2) << "a refused command is not handled";
        const auto errors = [&](const ServerEvent& event) { return event.kind == "error"; };
        ASSERT_EQ(events.Count(errors, mark), c.refused ? 1 : 0);
        if (c.refused) {
            const auto refusal = events.WaitFor(Error(EMSGSIZE, clientId), mark);
            ASSERT_TRUE(refusal);
            // The text names the length that was sent, for example 4097, so the report alone shows
            // how far over the bound it was.
            EXPECT_EQ(refusal->text,
                      QStringLiteral("Command of %1 characters refused (at most 4096)")
                          .arg(c.characters));
        }
    }
}

TEST_F(MessageServerTest, MessagesOverTheBoundOfUnfinishedBytesAreRefusedButSmallOnesNever)
{
    using namespace MessageFrame;
    // 1048576 bytes; the numbers in this test are chosen around it.
    server.MaxUnfinishedBytes = 1024 * 1024;
    StartServer(5000);
    const QByteArray command = EncodeId(QStringLiteral("1#"));
    // The start of a message up to its data length; the data it promises has to be added, or is
    // left out on purpose.
    const auto head = [&](qint64 dataLength) {
        return EncodeLength(command.size()) + command + EncodeLength(dataLength);
    };

    // A sender that names 1000 KiB of values and sends only their start holds nearly all.
    auto holder = Connect();
    holder->SendRaw(head(1000 * 1024) + QByteArray(1000, 'x'));
    // The promised size counts, not what has arrived: 4 bytes of ID and 1024000 of data, although
    // only 1000 bytes of data were sent. That leaves 24572 bytes below the bound.
    ASSERT_TRUE(
        WaitUntil([&] { return server.UnfinishedBytesHeld() == command.size() + 1000 * 1024; }));

    const size_t mark = events.Mark();
    auto over = Connect();
    // 102400 bytes of data do not fit into the 24572 left, and the refusal comes on the length
    // alone, as no data follows.
    over->SendRaw(head(100 * 1024));
    EXPECT_THROW(over->Receive(), RequestRefused);
    EXPECT_THROW(over->Receive(), ConnectionError) << "closed after the -1 answer";
    // Looks at the code only, whichever connection the event names.
    EXPECT_TRUE(
        events.WaitFor([](const ServerEvent& event) { return event.code == ENOBUFS; }, mark));

    // Up to 64 KiB a message is always admitted: here 32 KiB of values that do not compress.
    Message small;
    small.ID = QStringLiteral("2#");
    // 8192 words are 32768 bytes, more than the 24572 left. So it is the rule for small messages
    // that lets this one in, not spare room.
    small.Data.WriteBytes(QStringLiteral("Raw"), RandomBytes(8 * 1024));
    EXPECT_EQ(Connect()->Execute(small).Data.ReadBytes(QStringLiteral("Raw")),
              small.Data.ReadBytes(QStringLiteral("Raw")));

    // When the holder goes, a big message fits again.
    holder->Disconnect();
    // The bytes of an unfinished message are given back when its connection ends, which happens on
    // the server's side and so has to be waited for.
    ASSERT_TRUE(WaitUntil([this] { return server.UnfinishedBytesHeld() == 0; }));
    Message big;
    big.ID = QStringLiteral("3#");
    // 51200 words are 200 KiB, well over the 64 KiB that are admitted in any case, so this one
    // passes because the room is free again.
    big.Data.WriteBytes(QStringLiteral("Raw"), RandomBytes(50 * 1024));
    EXPECT_EQ(Connect()->Execute(big).ID, QStringLiteral("echo:3#"));
}

// The worked example of docs/protocol.md: a controller that builds these bytes is understood.
TEST(MessageFormat, DecodesTheDocumentedExampleAndTheCipherMatchesItsTestVectors)
{
    // The parts lie one after another: 8 bytes of ID length, 6 of ID, 8 of data length, then the
    // data block from byte 22 to the end.
    const QByteArray documented =
        QByteArray::fromHex("00000000000000063900390023000000000000000024000102030405060731"
                            "642a875c5d12e52acc0513dea4f0e8dc5f63cc7f176a43b0073d2e");
    const DataBlockFilters filters(kKey);
    const qint64 idLength = MessageFrame::DecodeLength(documented.left(8));
    // Three characters of two bytes each. The offsets 8, 14 and 22 below rest on this value, so
    // the test stops if it differs.
    ASSERT_EQ(idLength, 6);
    EXPECT_EQ(MessageFrame::DecodeId(documented.mid(8, 6)), QStringLiteral("99#"));
    const qint64 dataLength = MessageFrame::DecodeLength(documented.mid(14, 8));
    // Checks that the block ends exactly where the example does, before the rest is decoded.
    ASSERT_EQ(22 + dataLength, documented.size());
    const MessageData data = MessageFrame::DecodeDataBlock(documented.mid(22), filters);
    EXPECT_EQ(data.Count(), 1);
    EXPECT_EQ(data.ReadText(QStringLiteral("String")), QStringLiteral("99#"));
    // And this side still writes exactly these bytes under the example's nonce.
    EXPECT_EQ(documented.mid(22), filters.EncodeWithNonce(data.Serialize(), 0x0001020304050607));

    const struct {
        XteaKey key;
        uint32_t plain[2];
        uint32_t cipher[2];
    } vectors[] = {
        {{0, 0, 0, 0}, {0, 0}, {0xDEE9D4D8, 0xF7131ED9}},
        {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F},
         {0x41424344, 0x45464748},
         {0x497DF3D0, 0x72612CB5}},
    };
    for (const auto& v : vectors) {
        // The cipher works in place on the two halves of a block, so the test gives it copies and
        // leaves the table alone.
        uint32_t v0 = v.plain[0], v1 = v.plain[1];
        XteaEncipherBlock(v.key, v0, v1);
        EXPECT_EQ(v0, v.cipher[0]);
        EXPECT_EQ(v1, v.cipher[1]);
    }
}

TEST_F(MessageServerTest, RoomctlPrintsEachAnswerFromArgumentsOrAScript)
{
    StartServer();
    const QString port = QString::number(server.Port());
    QTemporaryDir folder;
    // A small settings file with the key in its [Security] section, for the run that is given
    // --settings in place of --key.
    QFile settings(folder.filePath(QStringLiteral("setting.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                   "ServerTransaksi=127.0.0.1\n[Security]\nCommandKey=" +
                   kKey.toUtf8() + "\n");
    settings.close();

    // Commands come as arguments after the port or, when there are none, one to a line from
    // standard input. The script "7#\r\n\n8#\n" has a carriage return and an empty line, and still
    // gives just two answers.
    const struct {
        QStringList arguments;
        QByteArray input;
        QByteArray output;
        int exitCode;
    } runs[] = {
        {{QStringLiteral("--key"), kKey, QStringLiteral("127.0.0.1"), port, QStringLiteral("1#5"),
          QStringLiteral("GO#")},
         {},
         "echo:1#5\necho:GO#\n",
         0},
        {{QStringLiteral("--settings"), settings.fileName(), QStringLiteral("127.0.0.1"), port},
         "7#\r\n\n8#\n",
         "echo:7#\necho:8#\n",
         0},
        // The answer's value does not decode under another key.
        {{QStringLiteral("--key"), QStringLiteral("wrong"), QStringLiteral("127.0.0.1"), port,
          QStringLiteral("1#5")},
         {},
         {},
         1},
        // A settings file that is not there, or not the room's, gives no key at all rather
        // than the default one.
        {{QStringLiteral("--settings"), folder.filePath(QStringLiteral("none/setting.ini")),
          QStringLiteral("127.0.0.1"), port, QStringLiteral("1#5")},
         {},
         {},
         1},
        {{QStringLiteral("--settings"), folder.filePath(QStringLiteral("room.ini")),
          QStringLiteral("127.0.0.1"), port, QStringLiteral("1#5")},
         {},
         {},
         1},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess roomctl;
        roomctl.start(QStringLiteral(ROOMCTL), run.arguments);
        ASSERT_TRUE(roomctl.waitForStarted());
        roomctl.write(run.input);
        // Ends roomctl's standard input, so that a run which reads a script sees where it stops.
        roomctl.closeWriteChannel();
        // Blocks the test thread, which is no hindrance to the answers: the server works on
        // threads of its own.
        ASSERT_TRUE(roomctl.waitForFinished(10000));
        // The whole output is compared, so the runs that fail must print nothing here; what they
        // wrote to standard error is shown if the exit code is wrong.
        EXPECT_EQ(roomctl.readAllStandardOutput(), run.output);
        EXPECT_EQ(roomctl.exitCode(), run.exitCode) << roomctl.readAllStandardError().constData();
    }
}

} // namespace

// Only the addresses of AllowFrom get in: any other peer is closed as it is accepted, before a
// byte of its request is read, and its refusals make one line at once and one at the end of each
// period in which it tried again.
TEST_F(MessageServerTest, PeersOutsideAllowFromAreClosedUnansweredAndCountedOncePerPeriod)
{
    server.AllowFrom = PeerAddressList::Parse(QStringLiteral(" 127.0.0.1 , fd00::/64"));
    server.RefusalReportPeriodMs = 500;
    StartServer();
    const QString first = QStringLiteral("Refused a connection from 127.0.0.2: not in AllowFrom");

    for (int attempt = 0; attempt < 3; ++attempt) {
        const int stranger = ConnectFrom("127.0.0.2", server.Port());
        ASSERT_GE(stranger, 0);
        EXPECT_EQ(AskOn(stranger, QStringLiteral("27#33")), std::nullopt);
        EXPECT_TRUE(ClosedByServer(stranger));
        close(stranger);
    }
    EXPECT_EQ(events.WaitFor(Kind("refused"))->text, first);
    const auto summed = events.WaitFor(Kind("refused"), 0, 2, 3s);
    ASSERT_TRUE(summed);
    EXPECT_EQ(summed->text, QStringLiteral("Refused 2 more connections from 127.0.0.2 in the last "
                                           "minute: not in AllowFrom"));
    EXPECT_EQ(handled, 0) << "no request of a refused peer reaches the handler";
    EXPECT_EQ(events.Count(Kind("connect")), 0);

    // A period without refusals ends the count: the next one is reported at once again.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(events.Count(Kind("refused")), 2);
    const int again = ConnectFrom("127.0.0.2", server.Port());
    EXPECT_TRUE(ClosedByServer(again));
    close(again);
    EXPECT_TRUE(events.WaitFor([&](const ServerEvent& e) { return e.text == first; }, 0, 2));

    EXPECT_EQ(Connect()->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
}

// One address holds at most MaxConnectionsPerPeer connections; others still get in.
TEST_F(MessageServerTest, OneAddressGetsAtMostItsShareWhileOthersStillGetIn)
{
    server.ListenQueue = 64; // so that no connection of the burst waits for a SYN resent
    StartServer(60000);
    ASSERT_EQ(server.MaxConnectionsPerPeer, 32);
    std::vector<int> held;
    for (int i = 0; i < 32; ++i)
        held.push_back(ConnectFrom("127.0.0.1", server.Port()));
    ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == 32; }, 5000));
    const int over = ConnectFrom("127.0.0.1", server.Port());
    EXPECT_EQ(AskOn(over, QStringLiteral("1#")), std::nullopt);
    close(over);
    const auto refused = events.WaitFor(Kind("refused"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, QStringLiteral("Refused a connection from 127.0.0.1: it already "
                                            "holds 32 connections, the most from one address"));

    const int other = ConnectFrom("127.0.0.2", server.Port());
    EXPECT_EQ(AskOn(other, QStringLiteral("1#")), QStringLiteral("echo:1#"));
    close(other);

    // One of its own connections ends: once the server has seen it end (and the other
    // address's), the address gets one more.
    close(held.back());
    held.pop_back();
    ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == 31; }, 5000));
    held.push_back(ConnectFrom("127.0.0.1", server.Port()));
    EXPECT_EQ(AskOn(held.back(), QStringLiteral("2#")), QStringLiteral("echo:2#"));
    for (const int fd : held)
        close(fd);
}

// At the bound, connections between requests make room from the address that holds the most,
// even while they keep asking, so that a quiet cashier is not the one closed.
TEST_F(MessageServerTest, AtTheBoundTheAddressHoldingTheMostMakesRoomNotTheQuietOne)
{
    server.MaxConnections = 4;
    server.MaxConnectionsPerPeer = 3;
    StartServer(300);
    const auto connectKnownFrom = [this](const char* source) {
        const size_t mark = events.Mark();
        const int fd = ConnectFrom(source, server.Port());
        const auto connected = events.WaitFor(Kind("connect"), mark);
        return std::pair{fd, connected ? connected->id : QString()};
    };
    const auto [cashier, cashierId] = connectKnownFrom("127.0.0.2");
    std::vector<std::pair<int, QString>> chatty;
    for (int i = 0; i < 3; ++i)
        chatty.push_back(connectKnownFrom("127.0.0.1"));
    // The cashier has been quiet a whole read time-out; the chatty ones have just asked.
    ASSERT_TRUE(events.WaitFor(Error(ETIMEDOUT, cashierId)));
    for (const auto& [fd, id] : chatty)
        ASSERT_EQ(AskOn(fd, QStringLiteral("24#")), QStringLiteral("echo:24#"));

    // Each newcomer stays, so the bound is full again when the next one comes.
    std::vector<int> newcomers;
    for (const char* newcomer : {"127.0.0.3", "127.0.0.4"}) {
        SCOPED_TRACE(newcomer);
        const size_t mark = events.Mark();
        newcomers.push_back(ConnectFrom(newcomer, server.Port()));
        EXPECT_EQ(AskOn(newcomers.back(), QStringLiteral("1#")), QStringLiteral("echo:1#"));
        const auto closed = events.WaitFor(
            [](const ServerEvent& e) { return e.kind == "error" && e.code == ECONNABORTED; }, mark);
        ASSERT_TRUE(closed);
        EXPECT_TRUE(std::any_of(chatty.begin(), chatty.end(),
                                [&](const auto& c) { return c.second == closed->id; }))
            << "closed " << closed->id.toStdString() << ", the cashier is "
            << cashierId.toStdString();
        ASSERT_TRUE(WaitUntil([this] { return server.ConnectionCount() == 4; }, 5000));
    }
    EXPECT_EQ(AskOn(cashier, QStringLiteral("38#")), QStringLiteral("echo:38#"));
    for (const int fd : newcomers)
        close(fd);
    close(cashier);
    for (const auto& [fd, id] : chatty)
        close(fd);
}
