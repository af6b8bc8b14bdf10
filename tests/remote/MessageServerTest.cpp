/*
 * Drives a real server over loopback TCP and checks what clients receive against the events the
 * server reports. The fixture's callbacks append to an EventLog from the server's threads, and the
 * test thread waits there for the event it expects, usually from a Mark taken before the action.
 * The echoing handler makes each answer predictable from its request. Server tests call
 * StartServer first, since it installs key, time-outs and callbacks before listening. One test
 * needs no server and pins the byte format and the cipher, and the last runs the roomctl program
 * as a child process.
 */
#include "remote/MessageServer.h"
#include "remote/ControllerClient.h"
#include "remote/MessageFrame.h"
#include "remote/ServerLogTexts.h"
#include "remote/SocketIo.h"
#include "remote/Xtea.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("ZvRoomCtl2026");

struct ServerEvent {
    QString kind; // "connect", "disconnect", "error"
    QString id;
    // An errno value such as ETIMEDOUT, or 0 when the handler raised; connect and disconnect
    // events leave it 0 and the text empty.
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
    size_t Mark() const
    {
        const std::lock_guard lock(mutex_);
        return events_.size();
    }
    // The nth event from index `from` on that matches, waiting up to five seconds for it.
    std::optional<ServerEvent> WaitFor(const std::function<bool(const ServerEvent&)>& matches,
                                       size_t from = 0, int nth = 1)
    {
        std::unique_lock lock(mutex_);
        std::optional<ServerEvent> found;
        // The predicate runs once before any waiting, so an event that has already arrived is
        // found at once. Each wake-up recounts from `from`, so seen starts at zero every time.
        // matches is called with the mutex held and must not call back into this log.
        changed_.wait_for(lock, 5s, [&] {
            int seen = 0;
            for (size_t i = from; i < events_.size(); ++i)
                if (matches(events_[i]) && ++seen == nth) {
                    found = events_[i];
                    return true;
                }
            return false;
        });
        return found;
    }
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
    return [kind](const ServerEvent& event) { return event.kind == kind; };
}

// A server on a free port whose handler echoes: the answer is "echo:" + the command, every value
// comes back, and "String" holds the answer. "gather#" waits until four requests are inside
// the handler at once; "fail#" makes the handler raise.
class MessageServerTest : public ::testing::Test {
protected:
    void StartServer(int readTimeoutMs = 1500, bool closeIdle = false)
    {
        server.KeyText = kKey;
        server.ReadTimeoutMs = readTimeoutMs;
        server.CloseIdleConnections = closeIdle;
        // The callbacks are in place before Start, because from then on the server's threads may
        // call them.
        server.OnClientConnect = [this](const QString& id) { events.Add({"connect", id, 0, {}}); };
        server.OnClientDisconnect = [this](const QString& id) {
            events.Add({"disconnect", id, 0, {}});
        };
        server.OnServerError = [this](const QString& id, int code, const QString& text) {
            events.Add({"error", id, code, text});
        };
        server.OnExecuteRequest = [this](const QString&, const Message& request,
                                         Message& response) { Handle(request, response); };
        server.Start();
    }

    void Handle(const Message& request, Message& response)
    {
        if (request.ID == QStringLiteral("fail#"))
            throw Failure(QStringLiteral("handler failed"));
        if (request.ID == QStringLiteral("gather#")) {
            std::unique_lock lock(gatherMutex_);
            // Never lowered, so once the fourth request arrives the condition stays true for every
            // waiter, however late it wakes. Waiting releases the lock, which lets the other
            // requests in; with fewer than four threads the wait ends after five seconds and the
            // answer is "alone".
            ++inside_;
            gathered_.notify_all();
            const bool all = gathered_.wait_for(lock, 5s, [this] { return inside_ >= 4; });
            response.ID = all ? QStringLiteral("gathered") : QStringLiteral("alone");
            return;
        }
        // Copied before "String" is written, as the assignment would otherwise wipe the answer out
        // of the values.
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

    // Declared before the server and so destroyed after it, because the server's callbacks write
    // here.
    EventLog events;
    MessageServer server;

private:
    std::mutex gatherMutex_;
    std::condition_variable gathered_;
    int inside_ = 0;
};

TEST_F(MessageServerTest, ConnectAndDisconnectGiveTwoEventsWithOneIdentifier)
{
    StartServer();
    Connect()->Disconnect();
    const auto disconnected = events.WaitFor(Kind("disconnect"));
    ASSERT_TRUE(disconnected);
    const auto all = events.Snapshot();
    // Exactly two: an orderly close by the client must not be reported as an error as well.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind, "connect");
    EXPECT_EQ(all[0].id, disconnected->id);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(all[0].id).hasMatch())
        << all[0].id.toStdString();
    EXPECT_EQ(ClientConnectedText(all[0].id), QStringLiteral("Client %1 connected").arg(all[0].id));
    EXPECT_EQ(ClientDisconnectedText(all[0].id),
              QStringLiteral("Client %1 disconnected").arg(all[0].id));
    EXPECT_EQ(ClientErrorText(QStringLiteral("AB"), 110, QStringLiteral("Read timed out.")),
              QStringLiteral("Client AB error: 110 - Read timed out."));

    // Each connection has an identifier of its own.
    Connect()->Disconnect();
    // Index 2 skips the first connection's connect and disconnect, which would otherwise match at
    // once.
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
    EXPECT_EQ(client->Command(QString()), QStringLiteral("echo:"));

    Message request;
    request.ID = QStringLiteral("0#Bengawan Solo \u266A ") + QString::fromUcs4(U"\U0001F3A4");
    request.Data.WriteText(QStringLiteral("Title"), QStringLiteral("Kr\u00F6te \u266A"));
    request.Data.WriteInteger(QStringLiteral("Count"), -1234567890123);
    // The explicit size keeps the leading zero byte, at which a plain C string would end.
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
    // Execute with values is needed here: a bare command has an empty data block, so the server
    // would have nothing to decode under its own key.
    EXPECT_THROW(stranger->Execute(request), RequestRefused);
    EXPECT_EQ(client->Command(QStringLiteral("2#")), QStringLiteral("echo:2#"));
}

TEST_F(MessageServerTest, IdleConnectionReportsReadTimeOutEachPeriod)
{
    for (const bool closeIdle : {false, true}) {
        SCOPED_TRACE(closeIdle ? "closing idle connections" : "keeping idle connections");
        server.Stop();
        StartServer(200, closeIdle);
        // Taken after the restart, so that what the first round logged before it cannot satisfy
        // this round's waits.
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
            EXPECT_THROW(client->Command(QStringLiteral("1#")), Failure);
        } else {
            // The second match from the same mark: with a 200 ms period it is due after about 400
            // ms, well inside WaitFor's five seconds.
            EXPECT_TRUE(events.WaitFor(timedOut, mark, 2)) << "each period reports again";
            EXPECT_EQ(client->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
        }
    }
}

TEST_F(MessageServerTest, ServesSeveralClientsAtTheSameTime)
{
    StartServer();
    // Four requests held inside the handler at once can only happen on four threads.
    std::vector<std::thread> clients;
    // Sized up front, so each thread writes an element of its own without a lock; they are read
    // only after the joins.
    std::vector<QString> answers(4);
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&, i] {
            ControllerClient client(kKey, 10000);
            client.Connect(QStringLiteral("127.0.0.1"), server.Port());
            answers[i] = client.Command(QStringLiteral("gather#"));
            // Every command differs by client and round, so an answer delivered to the wrong
            // connection shows: client 2 in round 7 sends 2#7 and accepts only echo:2#7.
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
    second.DefaultPort = server.Port();
    try {
        second.Start();
        FAIL() << "a second server started on a port in use";
    } catch (const Failure& failure) {
        EXPECT_TRUE(FailureMessage(failure).contains(SystemMessage(EADDRINUSE))) << failure.what();
    }
    EXPECT_FALSE(second.Listening());
    EXPECT_THROW(server.Start(), Failure) << "never two servers on one object";
    EXPECT_EQ(Connect()->Command(QStringLiteral("GO#")), QStringLiteral("echo:GO#"));

    // Once stopped, the port is free again for the next server.
    const quint16 port = server.Port();
    server.Stop();
    // A client was served on this port a moment ago, which must not keep the next server from
    // taking it.
    second.Start();
    EXPECT_EQ(second.Port(), port);
}

TEST_F(MessageServerTest, MalformedRequestsAreRefusedWhileOthersAreServed)
{
    using namespace MessageFrame;
    StartServer();
    // Built with the room's key, so blocks made for the cases decipher properly and are refused
    // for what they contain.
    const DataBlockFilters filters(kKey);
    // Puts an 8-byte length before the ID and before the data block, both counted in bytes. A
    // frame built this way can be read to its end even if its parts are nonsense.
    auto frame = [](const QByteArray& id, const QByteArray& data) {
        return EncodeLength(id.size()) + id + EncodeLength(data.size()) + data;
    };
    const QByteArray command = EncodeId(QStringLiteral("1#"));
    MessageData bomb; // inflates far beyond the bound
    // One character more than the frame bound, all the same digit: it packs into a frame small
    // enough to send, and only inflating it exceeds the bound.
    bomb.WriteText(QStringLiteral("String"), QString(kMaxFrameBytes + 1, QLatin1Char('0')));

    // A request whose frame was read completely can be refused and the connection kept, since the
    // next frame starts at a known place. After a bad length, a silence or a cut inside a frame
    // that place is unknown, so the connection closes.
    enum class Then { StaysOpen, Closes };
    const struct {
        const char* name;
        QByteArray bytes;
        bool closeAfterSending;
        int code;
        Then then;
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

    // Stays connected through all cases and is waited for before the first Mark, so that its
    // identifier is known and its connect event is not taken for a later client's.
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
        const auto error = events.WaitFor(
            [&](const ServerEvent& event) {
                // Matching the identifier matters: the bystander idles meanwhile and reports read
                // time-outs of its own, for instance while the server waits 1500 ms for the silent
                // frame.
                return event.kind == "error" && event.id == connected->id;
            },
            mark);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code) << error->text.toStdString();
        if (c.then == Then::StaysOpen) {
            // An answer on the same connection shows that the refused frame was consumed to its
            // last byte and the next one is read from its start.
            EXPECT_EQ(client->Command(QStringLiteral("1#")), QStringLiteral("echo:1#"));
        } else if (client->Connected()) {
            // The client that closed its own end is left out here. For the others the refusal was
            // already received above, and the next read must find the connection closed.
            EXPECT_THROW(client->Receive(), ConnectionError);
        }
        // Asked after each case, so harm done to another connection is pinned to the case that
        // caused it.
        EXPECT_EQ(bystander->Command(QStringLiteral("GI#")), QStringLiteral("echo:GI#"));
    }
}

// The worked example of docs/protocol.md: a controller that builds these bytes is understood.
TEST(MessageFormat, DecodesTheDocumentedExampleAndTheCipherMatchesItsTestVectors)
{
    // 58 bytes: an 8-byte length of 6, the ID as three little-endian UTF-16 units, an 8-byte
    // length of 0x24 = 36, then the data block, whose first 8 bytes are the nonce.
    const QByteArray documented =
        QByteArray::fromHex("00000000000000063900390023000000000000000024000102030405060731"
                            "642a875c5d12e52acc0513dea4f0e8dc5f63cc7f176a43b0073d2e");
    const DataBlockFilters filters(kKey);
    const qint64 idLength = MessageFrame::DecodeLength(documented.left(8));
    ASSERT_EQ(idLength, 6);
    EXPECT_EQ(MessageFrame::DecodeId(documented.mid(8, 6)), QStringLiteral("99#"));
    const qint64 dataLength = MessageFrame::DecodeLength(documented.mid(14, 8));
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
    QFile settings(folder.filePath(QStringLiteral("setting.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The run with --settings takes its key from CommandKey here, while its host and port are
    // still given as arguments.
    settings.write("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                   "ServerTransaksi=127.0.0.1\n[Security]\nCommandKey=" +
                   kKey.toUtf8() + "\n");
    settings.close();

    const struct {
        QStringList arguments;
        // What the child reads from standard input. In the script run, a carriage return before
        // the line end is dropped and an empty line gives no answer, so three lines yield two.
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
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess roomctl;
        roomctl.start(QStringLiteral(ROOMCTL), run.arguments);
        ASSERT_TRUE(roomctl.waitForStarted());
        roomctl.write(run.input);
        // Ends the child's input; a script reader would otherwise wait for more and
        // waitForFinished would time out.
        roomctl.closeWriteChannel();
        ASSERT_TRUE(roomctl.waitForFinished(10000));
        EXPECT_EQ(roomctl.readAllStandardOutput(), run.output);
        EXPECT_EQ(roomctl.exitCode(), run.exitCode) << roomctl.readAllStandardError().constData();
    }
}

} // namespace
