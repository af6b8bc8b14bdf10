// The controllers' commands through real TCP on loopback, a real player window and the test
// server's room 21.
#include "data/Tfmodule.h"
#include "platform/LogListBox.h"
#include "platform/MediaPlayer.h"
#include "platform/MessageBoxes.h"
#include "platform/QrSymbol.h"
#include "platform/WindowThread.h"
#include "player/TTimerThread_wmp.h"
#include "player/Tfplayer.h"
#include "remote/CommandArguments.h"
#include "remote/PairingUrl.h"
#include "remote/RandomDigits.h"
#include "remote/ServerLogTexts.h"
#include "support/MediaFixtures.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"
#include "wire/ControllerClient.h"
#include "wire/DataBlockFilters.h"
#include "wire/MessageServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Shared by the whole suite: SetUpTestSuite creates it before the first fixture is constructed and
// TearDownTestSuite deletes it after the last. The fixture's player member reads its path while it
// is being constructed, so the pointer must be set by then.
QTemporaryDir* drives = nullptr;

// The hardware service's address on this PC.
sockaddr_in HardwareServiceAddress()
{
    // Both the listening side and the test that fills the service's queue by hand take the address
    // from here, so the two cannot drift apart. Port and address are in network byte order, as the
    // socket calls require.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9876);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket that listens on the hardware service's port with the given queue length.
int ListenAsHardwareService(int queue)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // Without this, bind could fail while connections of an earlier test on the same port still
    // linger in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in address = HardwareServiceAddress();
    // The failure is recorded without stopping, because gtest's fatal assertions cannot be used in
    // a function that returns a value. The caller owns the returned descriptor and has to close
    // it.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, queue) != 0)
        ADD_FAILURE() << "port 9876 is in use";
    return listener;
}

// The local hardware service on its loopback port: keeps the texts of a number of connections.
class HardwareService {
public:
    // The constructor takes the exact number of connections the test expects. The worker reads
    // them one after another, so the texts come back in the order in which the connections were
    // accepted.
    explicit HardwareService(int connections)
    {
        // Listening starts before the worker thread does, so a player that connects as soon as the
        // constructor returns is queued by the system even if accept has not been called yet.
        listener_ = ListenAsHardwareService(8);
        texts_ = std::async(std::launch::async, [this, connections] {
            QStringList received;
            for (int i = 0; i < connections; ++i) {
                // A shutdown of the listener makes this call fail, which is how Texts and the
                // destructor end a worker that would otherwise wait for a connection that never
                // comes. The texts received until then are still returned.
                const int connection = accept(listener_, nullptr, nullptr);
                if (connection < 0)
                    break;
                QByteArray text;
                char buffer[64];
                // One text is everything sent until the peer closes its end. A read may return
                // only part of it, so the pieces are appended until read gives 0 or an error.
                for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;)
                    text.append(buffer, n);
                close(connection);
                received.append(QString::fromLatin1(text));
            }
            return received;
        });
    }
    ~HardwareService()
    {
        // This has to happen in the destructor's body: the future of std::async waits for its
        // thread when it is destroyed, right after the body, and a worker still blocked in accept
        // would keep it waiting forever.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
    }
    // The texts, once the expected connections came (or after a few seconds).
    QStringList Texts()
    {
        // If a connection is missing after five seconds, the shutdown releases the worker and the
        // caller gets a shorter list, so the comparison fails instead of the test hanging. Since
        // get() empties the future, Texts can be called once per service.
        if (texts_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            shutdown(listener_, SHUT_RDWR);
        }
        return texts_.get();
    }

private:
    int listener_ = -1;
    std::future<QStringList> texts_;
};

// The text of a QR symbol as a phone's camera reads it, or empty when none is found.
QString ScannedText(const QImage& picture)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    // Enlarging four times without smoothing gives the scanner bigger modules with sharp edges. A
    // null picture cannot be saved, so it gives the empty text as well.
    if (!picture.scaled(picture.size() * 4).save(file))
        return QString();
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    // A missing or hanging zbarimg is recorded as a failure here, and the function then returns
    // whatever was printed. The trimming removes the line end that the tool adds after the text.
    EXPECT_TRUE(zbar.waitForFinished(20000));
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The pairing code the database holds for a room, read as the server's administrator.
QString StoredPairingCode(int room)
{
    QProcess mariadb;
    // Batch mode without column names prints just the value, so after trimming the output is the
    // code itself. An empty result means no row or a failed query. The client accepts
    // --no-defaults only as its first option, so the order of the arguments matters.
    mariadb.start(
        QStringLiteral("mariadb"),
        {QStringLiteral("--no-defaults"),
         QStringLiteral("--socket=") + qEnvironmentVariable("ROOMPLAYER_TEST_DB_SOCKET"),
         QStringLiteral("--user=root"), QStringLiteral("--batch"),
         QStringLiteral("--skip-column-names"), QStringLiteral("-e"),
         QStringLiteral("SELECT kode FROM authentification.koneksi WHERE idroom = %1").arg(room)});
    EXPECT_TRUE(mariadb.waitForFinished(20000));
    return QString::fromUtf8(mariadb.readAllStandardOutput()).trimmed();
}

// Each test gets its own player, module and window, while the drives with the video are shared. A
// test changes settings on module or window, calls Listen if the server must be built again, and
// sends commands with Send, which runs the window's event loop meanwhile. The results are then
// read from the window's log, history and playback on this same thread.
class CommandProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        drives = new QTemporaryDir;
        // Made once for the suite; the tests that play song 9003 or look for files use the same
        // folder, so they must leave its content alone.
        MakeKaraokeVideo(drives->path() + QStringLiteral("/C/TEST/three.mkv"), 3.0);
    }
    static void TearDownTestSuite()
    {
        delete drives;
        drives = nullptr;
    }

    void SetUp() override
    {
        window->Sys_idroom->setValue(21);
        window->Sys_Room->setText(QStringLiteral("PLAY 21"));
        window->Shared = {QStringLiteral("C")};
        window->show();
        // The port is chosen again for each test. Listen stores it in Sys_Port, from which Send
        // reads it back when it connects.
        Listen(ClosedLoopbackPort());
    }

    // The connection is closed while the window and its server still exist, before the fixture's
    // members are destroyed.
    void TearDown() override { client.reset(); }

    // The client is left as it is. A test that has already sent something must reset client before
    // it changes the port, or Send would go on using the connection to the former server.
    void Listen(int port)
    {
        window->Sys_Port->setValue(port);
        window->KonekPortOrPipe();
    }

    // Sends one command from another thread while this one keeps serving the window.
    QString Send(const QString& command)
    {
        // The first Send connects, later ones reuse the connection. Key and port are read at that
        // moment, so a test has to set both before its first command, and after a client.reset()
        // the next Send picks up the new values.
        if (!client) {
            client = std::make_unique<ControllerClient>(module->CommandKey, 10000);
            client->Connect(QStringLiteral("127.0.0.1"), quint16(window->Sys_Port->value()));
        }
        // The lambda may take command and client by reference because this function does not
        // return before the future is ready. Waiting with get() straight away would block the
        // window thread, on which requests have steps to run.
        auto answer = std::async(std::launch::async, [&] { return client->Command(command); });
        // The zero wait only asks whether the answer is there. Between two questions the pending
        // events are handled for at most about 10 ms, so the request's steps on the window can
        // proceed.
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The client can have its answer before the events queued behind it are handled. The tests
        // look at log and history directly after Send, so those events are run first.
        QCoreApplication::processEvents(); // the deferred steps and the log lines
        return answer.get();
    }

    // New entries are put at the top, so row 0 belongs to the latest request. The list must not be
    // empty here.
    QString LastHistory() const { return window->LbHistory->item(0)->text(); }
    QStringList Lines(QListWidget* list) const
    {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines.append(list->item(i)->text());
        return lines;
    }

    // The two settings return in the tests' expectations: 60 and 30 are the levels in the answer
    // "1#60;30;0" to an activation during the promo, and 30 is the value volMic gets on
    // activation.
    TestPlayer player{drives->path(), QStringLiteral("VolAwal=60\r\n"), "[DEFAULT]\r\nMIC=30\r\n"};
    // These are references to the player's own pointers, not copies: a test that calls
    // window.reset() destroys the player's window. They must be declared after player, which they
    // are bound to.
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
    std::unique_ptr<ControllerClient> client;
};

} // namespace

// All cases go through one connection and one window, so their order counts: each is the next
// request in the same log, history and counter.
TEST_F(CommandProtocolTest, EveryRequestIsLoggedAnsweredAndKeptInTheHistory)
{
    const struct {
        const char* command;
        const char* answer;
        const char* historyEnd;
        bool answerLine; // the answer (or an empty line) follows the command in the log
    } cases[] = {
        {"99#5", "", "=>Command not Valid", true},
        {"go#", "", "=>Command not Valid", true},
        {"GO#x", "", "=>Command not Valid", true},
        {"41#", "", "=>Command not Valid", true},
        {"07#", "", "=>Command not Valid", true}, // codes are compared as text
        {"1#abc", "", "=>", true},
        {"4#", "", "=>", false}, // no song loaded: ends at once
        {"34#100", "", "=>", false},
        {"33#", "5#0#0", "=>", true},
        {"38#", "11#0;1000;0;0", "=>", true}, // the bar keeps its design maximum
        {"2#", "0#", "=>Stop From Controller", true},
        {"12", "", "=>", false},
    };
    // Of the twelve cases the eleventh, "2#", is the last one with an answer line. The caption is
    // therefore expected to stay at 11 while RequestCount() gives 12.
    int lastCounted = 0; // the caption shows the count as of the last answered request
    int request = 0;
    for (const auto& c : cases) {
        ++request;
        const QString command = QString::fromUtf8(c.command);
        EXPECT_EQ(Send(command), QString::fromUtf8(c.answer)) << c.command;
        EXPECT_TRUE(LastHistory().endsWith(QString::fromUtf8(c.historyEnd))) << c.command;
        const QStringList log = window->MemLog.Lines();
        // The search runs from the end so that it finds this request and not the same text from
        // earlier. The assertion that follows guards the index used below.
        const qsizetype at = log.lastIndexOf(command);
        ASSERT_GE(at, 0) << c.command;
        if (c.answerLine) {
            lastCounted = request;
            // The size check proves that the answer is the last line and also that at + 1 exists.
            // For a command at index 7 the log must have 9 lines, the answer being number 8.
            ASSERT_EQ(log.size(), at + 2) << c.command;
            EXPECT_EQ(log[at + 1], QString::fromUtf8(c.answer));
        }
        EXPECT_EQ(window->LB0->count(), 0);
    }
    // This looks at the last case, "12": a command without any '#' ends as a failed request, with
    // an empty answer and this line at the end of the log.
    EXPECT_TRUE(window->MemLog.Lines().last().contains(QStringLiteral("=>ExecuteFromRequest ")));
    EXPECT_TRUE(window->pnlpromo->isVisible());
    // The caption may be set a little later than the answer is sent, hence the wait rather than a
    // plain comparison.
    ASSERT_TRUE(WaitUntil([&] {
        return window->windowTitle() == QStringLiteral("%1 requests processed").arg(lastCounted);
    }));
    EXPECT_EQ(window->remote.RequestCount(), int(std::size(cases)));

    // The split of 13#x#y replaces the server lines in one piece.
    Send(QStringLiteral("13#x#y"));
    const QStringList main = Lines(window->LBMain);
    EXPECT_GE(main.indexOf(QStringLiteral("13")), 0);
    // Taking three entries from the position of "13" checks that the pieces stand next to each
    // other and in order, not just that each is somewhere in the list.
    EXPECT_EQ(main.mid(main.indexOf(QStringLiteral("13")), 3),
              (QStringList{QStringLiteral("13"), QStringLiteral("x"), QStringLiteral("y")}));
}

TEST_F(CommandProtocolTest, ActivationDuringThePromoAnswersTheStartLevelsAndStandbyEndsTheSession)
{
    // The promo state decides what the activation answers. During a song the same command gives
    // the level in use instead, as the next test shows.
    window->play_promo();
    EXPECT_EQ(Send(QStringLiteral("GO#")), QStringLiteral("1#60;30;0"));
    EXPECT_TRUE(LastHistory().endsWith(QStringLiteral("=>Room di aktif kan")));
    EXPECT_EQ(window->volMic, 30);
    EXPECT_TRUE(window->TmrHandle->isActive());
    EXPECT_EQ(window->Sys_Status->currentIndex(), 1);
    EXPECT_EQ(window->Sys_Room->text(), QStringLiteral("PLAY 21"));
    EXPECT_TRUE(window->pnlStanby->isHidden());

    // Activating an active room again leaves the session timer's phase alone.
    WaitUntil([] { return false; }, 300);
    const int remaining = window->TmrHandle->remainingTime();
    EXPECT_EQ(Send(QStringLiteral("GO#")), QStringLiteral("1#60;30;0"));
    // Had the second activation started the timer again, the remaining time would have jumped back
    // to the full interval and exceeded the value noted before.
    EXPECT_LE(window->TmrHandle->remainingTime(), remaining);

    EXPECT_EQ(Send(QStringLiteral("GI#")), QStringLiteral("99#"));
    EXPECT_TRUE(LastHistory().endsWith(QStringLiteral("=>Room di Stanby kan")));
    EXPECT_EQ(window->Sys_Status->currentIndex(), 0);
    EXPECT_FALSE(window->TmrHandle->isActive());
    EXPECT_FALSE(window->pnlStanby->isHidden());
}

TEST_F(CommandProtocolTest,
       ActivationDuringASongReportsTheLevelInUseAndSendsTheDefaultToTheProcessor)
{
    // The service has to listen before the activation is sent. Two connections are expected, one
    // for the microphone level and one for the effect, each carrying a single text.
    HardwareService service(2);
    module->TyeDSP = 2;
    // The level differs from the default of 30 on purpose: the answer must contain 70, the value
    // before the command, while volMic and the text for the processor must have 30. This shows
    // that the answer is put together before the default is applied.
    window->volMic = 70;
    window->playback.SetPromoShown(false); // a song is on
    EXPECT_EQ(Send(QStringLiteral("GO#")), QStringLiteral("1#0;70;1"));
    EXPECT_EQ(window->volMic, 30);
    EXPECT_EQ(service.Texts(), (QStringList{QStringLiteral("mc#30"), QStringLiteral("fx#01")}));
}

TEST_F(CommandProtocolTest, AControllerPlaysPausesResumesAndStopsASong)
{
    EXPECT_EQ(Send(QStringLiteral("37#9003")), QStringLiteral("4#9003"));
    // The answer to "37" comes before playback has begun, so the status and pause commands must
    // wait until the player reports that it is playing.
    ASSERT_TRUE(WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Playing; }));
    EXPECT_EQ(Send(QStringLiteral("33#")), QStringLiteral("5#3#9003"));
    EXPECT_EQ(Send(QStringLiteral("3#")), QStringLiteral("0#"));
    EXPECT_TRUE(window->playback.Paused());
    // The same id as that of the paused song is sent, and the song goes on instead of starting
    // anew. Only the beginning of the answer is compared.
    EXPECT_TRUE(Send(QStringLiteral("1#9003")).startsWith(QStringLiteral("8#")));
    EXPECT_FALSE(window->playback.Paused());
    EXPECT_EQ(Send(QStringLiteral("2#")), QStringLiteral("0#"));
    EXPECT_TRUE(window->playback.PromoShown());
    // Stopping also clears the song: the id returns to 0, the value an idle player reports.
    EXPECT_EQ(window->playback.Song().onIDLagu, 0);
}

TEST_F(CommandProtocolTest, TheServerLogsConnectionsAndKeepsItsCountWhenRebuilt)
{
    // A controller that connects and leaves without a request.
    client = std::make_unique<ControllerClient>(module->CommandKey, 10000);
    client->Connect(QStringLiteral("127.0.0.1"), quint16(window->Sys_Port->value()));
    client.reset();
    ASSERT_TRUE(WaitUntil(
        [&] { return Lines(window->LBMain).filter(QStringLiteral("disconnected")).size() == 1; }));
    const QStringList main = Lines(window->LBMain);
    // The blank before the word keeps the "disconnected" lines out of the result, since there the
    // letters before "connected" are "dis".
    const QString connected = main.filter(QStringLiteral(" connected")).value(0);
    EXPECT_EQ(main.indexOf(connected) + 1,
              main.indexOf(main.filter(QStringLiteral("disconnected")).value(0)));
    // The second word of the line is the id. Building both full lines from it proves that
    // connection and disconnection carry the same one.
    const QString id = connected.section(QLatin1Char(' '), 1, 1);
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(connected, QStringLiteral("Client %1 connected").arg(id));
    EXPECT_EQ(main.filter(QStringLiteral("disconnected")).value(0),
              QStringLiteral("Client %1 disconnected").arg(id));

    Send(QStringLiteral("38#"));
    // Without this reset the next Send would use the connection to the server that Listen is about
    // to replace. The two "38#" requests, one on each server, add up to the expected 2.
    client.reset();
    Listen(ClosedLoopbackPort()); // another port: a new server, the same count
    Send(QStringLiteral("38#"));
    EXPECT_TRUE(
        WaitUntil([&] { return window->windowTitle() == QStringLiteral("2 requests processed"); }));

    // A port that another server holds: one line, and the window goes on.
    MessageServer other;
    // The other server picks its port when it starts, so Port() can be asked only afterwards. The
    // window is then sent to a port that is certainly occupied.
    other.Start();
    window->Sys_Port->setValue(other.Port());
    window->KonekPortOrPipe();
    EXPECT_EQ(window->MemLog.Lines().filter(QStringLiteral("=>Pipe KOnektor ")).size(), 1);
}

TEST_F(CommandProtocolTest, AControllerThatStaysSilentIsReportedAfterTheReadTimeOut)
{
    // The time-out is set before Listen, whose new port leads to a new server that works with the
    // shorter value.
    window->remote.ServerReadTimeoutMs = 300;
    Listen(ClosedLoopbackPort());
    client = std::make_unique<ControllerClient>(module->CommandKey, 10000);
    client->Connect(QStringLiteral("127.0.0.1"), quint16(window->Sys_Port->value()));
    // Waiting for two reports from a single client shows that a time-out does not end the
    // connection: the server goes on reading and reports the silence again.
    ASSERT_TRUE(WaitUntil(
        [&] { return Lines(window->LBMain).filter(QStringLiteral(" error: ")).size() >= 2; }));
    const QString line = Lines(window->LBMain).filter(QStringLiteral(" error: ")).value(0);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Client "))) << line.toStdString();
    // The number in the line is the system's error code, so on Linux the text reads " error: 110 -
    // ".
    EXPECT_TRUE(line.contains(QStringLiteral(" error: %1 - ").arg(ETIMEDOUT)))
        << line.toStdString();
    // The controller is still served afterwards.
    EXPECT_EQ(Send(QStringLiteral("33#")), QStringLiteral("5#0#0"));
}

TEST_F(CommandProtocolTest, PairingShowsTheChannelAndListensOnTheRoomsPort)
{
    client.reset();
    module->ConnectedAuthen(); // as the start-up does; the refresh relies on the reopening
    // The connection is closed again so that GantiChanel meets a closed one and has to open it
    // itself.
    module->AdoAuthen.Close();
    const QImage symbol = window->QRCodeBitmap;
    // The exception is caught so that its message appears in the test's result; FAIL then leaves
    // the test, as the expectations below would mean nothing.
    try {
        window->GantiChanel();
    } catch (const std::exception& failure) {
        FAIL() << failure.what();
    }
    // Without [Linux] PairingUrl the QR panel keeps its symbol and the field stays empty.
    EXPECT_EQ(window->QRCodeBitmap, symbol);
    EXPECT_EQ(window->Edit1->text(), QString());
    // Room 21 gives port 31021 and, filled up to four digits, the channel "0021". The port also
    // lands in Sys_Port, so the Send below connects to the new server and proves that it answers
    // there.
    EXPECT_EQ(window->Sys_Port->value(), 31021);
    EXPECT_EQ(window->AEViewChannel->text(), QStringLiteral("0021"));
    EXPECT_EQ(window->SpCallAuthen.CommandText(), QStringLiteral("Koneksi(21);"));
    ASSERT_TRUE(window->remote.CommandServer());
    EXPECT_EQ(window->remote.CommandServer()->Port(), 31021);
    EXPECT_EQ(Send(QStringLiteral("38#")), QStringLiteral("11#0;1000;0;0"));

    // The repetition is for codes with leading zeros. About one in ten six-digit codes begins with
    // 0, so code that dropped the zeros would almost certainly give a shorter text within 200
    // draws.
    for (int i = 0; i < 200; ++i) {
        const QString code = RandomDigits(6);
        ASSERT_EQ(code.size(), 6);
        ASSERT_TRUE(std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.isDigit(); }));
    }
}

TEST_F(CommandProtocolTest, WithAPairingUrlTheQrCodeOpensTheRoomsPageWithItsStoredCode)
{
    client.reset();
    module->ConnectedAuthen();
    module->PairingUrl = QStringLiteral("http://venue-server:8080/r/{channel}?k={code}");
    QStringList urls;
    // Until the code changes: two refreshes give the same code once in a million.
    for (int refresh = 0; refresh < 5 && urls.size() < 2; ++refresh) {
        window->GantiChanel();
        // The code is read from the database past the player, and the expected address is built
        // from it. Field and symbol are thus compared with what is stored, not with the player's
        // own idea of the code.
        const QString code = StoredPairingCode(21);
        ASSERT_EQ(code.size(), 6);
        const QString url = QStringLiteral("http://venue-server:8080/r/0021?k=") + code;
        EXPECT_EQ(window->Edit1->text(), url);
        // What the panel shows, drawn as the guests see it.
        EXPECT_EQ(ScannedText(window->PaintBox1->grab().toImage()), url);
        if (!urls.contains(url))
            urls.append(url);
    }
    EXPECT_EQ(urls.size(), 2);
    // The address contains the code, so no line of the log may show it.
    EXPECT_EQ(window->MemLog.Lines().filter(QStringLiteral("venue-server")), QStringList());

    // An address too long for any QR symbol: a blank panel rather than the last code's symbol,
    // one line without the address, and the room still listens on its port.
    module->PairingUrl = QStringLiteral("http://venue-server/r/{channel}?k={code}&pad=") +
                         QString(3000, QLatin1Char('x'));
    // Moving to another port first makes the last check meaningful: 31021 would otherwise still be
    // in use from the loop above, whatever the following GantiChanel did. The padding alone, 3000
    // characters, exceeds the 2953 bytes that the largest QR symbol holds.
    Listen(ClosedLoopbackPort());
    window->GantiChanel();
    EXPECT_TRUE(window->QRCodeBitmap.isNull());
    const QStringList failures = window->MemLog.Lines().filter(QStringLiteral("=>Pairing QR "));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures[0].contains(QStringLiteral("venue-server")));
    ASSERT_TRUE(window->remote.CommandServer());
    EXPECT_EQ(window->remote.CommandServer()->Port(), 31021);
}

TEST(QrSymbol, TheSymbolDecodesBackToItsText)
{
    for (const QString& text : {QStringLiteral("#QWPLMZX789#1#"), QStringLiteral("Edit1")}) {
        const QImage symbol = QrSymbol(text);
        EXPECT_EQ(symbol.width(), symbol.height());
        // With one pixel per module and no margin, this pixel would be the dark centre of the
        // finder pattern in the corner. White therefore means that the symbol is set in from the
        // edge.
        EXPECT_EQ(symbol.pixelColor(3, 3), QColor(Qt::white)); // the quiet zone
        EXPECT_EQ(ScannedText(symbol), text);
    }
}

TEST(PairingUrl, TheChannelAndCodeAreOneValueEachOfTheAddress)
{
    // The code is "004217" in each case. Reserved characters in a value are percent-encoded, so
    // "a&b" becomes "a%26b" and cannot start another query field. Each occurrence of a placeholder
    // is filled in, while "{Code}" in another case and the unclosed "{chan" stay as they are.
    const struct {
        const char* pattern;
        const char* channel;
        const char* expected;
    } cases[] = {
        {"http://v/r/{channel}?k={code}", "0021", "http://v/r/0021?k=004217"},
        {"http://v/r/{channel}?k={code}", "a&b=c/d #e", "http://v/r/a%26b%3Dc%2Fd%20%23e?k=004217"},
        {"http://v/{code}/{code}", "x", "http://v/004217/004217"},
        {"http://v/r/{channel}", "{code}", "http://v/r/%7Bcode%7D"}, // a value is not searched
        {"http://v/{Code}{chan", "x", "http://v/{Code}{chan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingUrlText(QString::fromUtf8(c.pattern), QString::fromUtf8(c.channel),
                                 QStringLiteral("004217")),
                  QString::fromUtf8(c.expected))
            << c.pattern << " " << c.channel;

    // An address passes with http or https in either case, a host without blanks and a "{code}"
    // somewhere. A missing scheme, another scheme and an empty host all give the same fault.
    const struct {
        const char* pattern;
        PairingUrlFault fault;
    } checks[] = {
        {"http://venue-server:8080/r/{channel}?k={code}", PairingUrlFault::None},
        {"HTTPS://10.0.0.5/r/{channel}?k={code}", PairingUrlFault::None},
        {"http://venue-server:8080/r/{channel}", PairingUrlFault::NoCode},
        {"venue-server:8080/r/{channel}?k={code}", PairingUrlFault::NotWebAddress},
        {"ftp://venue-server/{code}", PairingUrlFault::NotWebAddress},
        {"http:///r/{code}", PairingUrlFault::NotWebAddress},
        {"http://venue server/{code}", PairingUrlFault::NotWebAddress},
    };
    for (const auto& c : checks)
        EXPECT_EQ(CheckPairingUrlPattern(QString::fromUtf8(c.pattern)), c.fault) << c.pattern;
}

TEST_F(CommandProtocolTest, MicrophoneAndEffectsReachTheHardwareService)
{
    module->TyeDSP = 2;
    // Six commands follow but just four of them send something: "32#3" and "30#6" reach no
    // connection. With a larger number here Texts would wait out its five seconds.
    HardwareService service(4);
    // The level carries over from case to case: "31#150" sets 150, "32#1" then ends at the cap of
    // 100 and "32#2" takes 10 off, giving 90. Changing the order changes the expected answers.
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"31#150", "10#150"},                  // sent as received, not limited
        {"32#1", "10#100"},                    // capped
        {"32#3", ""},                          // nothing
        {"32#2", "10#90"},    {"30#6", "99#"}, // no such preset: nothing sent
        {"30#2", "99#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(QString::fromUtf8(c.command)), QString::fromUtf8(c.answer)) << c.command;
    // The full comparison also proves that nothing was sent for the two commands without effect,
    // since an additional text would take one of the four places.
    EXPECT_EQ(service.Texts(), (QStringList{QStringLiteral("mc#150"), QStringLiteral("mc#100"),
                                            QStringLiteral("mc#90"), QStringLiteral("fx#02")}));
}

TEST_F(CommandProtocolTest, TheSearchSoundAndPageCommandsAnswerAsTheirTableSays)
{
    // From 95 the first "32#1" goes up to the cap of 100 and the second stays there, which is why
    // the table has it twice.
    window->volMic = 95;
    window->cbMode->setCurrentIndex(2); // "40#-1" must bring it back to "Songlist"
    // The cases build on one another. The pitch answers start from 5 as normal: "13#" gives 6,
    // "15#" changes the tempo and leaves the 6, "12#" returns to 5, and "39#-3" gives 5 - 3 = 2.
    // The levels of "27" are held between 0 and 100.
    const struct {
        const char* command;
        const char* answer;
        const char* historyEnd;
    } cases[] = {
        {"9#", "99#", "=>Score True From Controller"},
        {"10#", "99#", "=>Score False From Controller"},
        {"24#", "99#", "=>"},
        {"26#127.0.0.5", "99#", "=>IPClinet view From Controller"},
        {"27#150", "9#100", "=>"},
        {"27#-5", "9#0", "=>"},
        {"32#1", "10#100", "=>"},
        {"32#1", "10#100", "=>"},
        {"40#-1", "99#", "=>"},
        {"40#", "99#", "=>"},
        {"29#0", "99#", "=>"},
        {"0#rock", "99#", "=>"},
        {"7#", "99#", "=>Vocal On From Controller"},
        {"13#", "3#6", "=>Chrono Plus Pitch From Controller"},
        {"15#", "3#6", "=>Chrono Normal Tempo From Controller"},
        {"12#", "3#5", "=>Chrono Normal Pitch From Controller"},
        {"39#-3", "3#2", "=>ubah chrono slider From Controller"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Send(QString::fromUtf8(c.command)), QString::fromUtf8(c.answer)) << c.command;
        EXPECT_TRUE(LastHistory().endsWith(QString::fromUtf8(c.historyEnd))) << c.command;
    }
    // These states are what the table leaves behind: mode 0 from "40#-1", field 0 from "29#0" and
    // the search text of "0#rock" in capitals.
    EXPECT_EQ(window->cbMode->currentIndex(), 0);
    EXPECT_EQ(window->cbtitsing->currentIndex(), 0);
    EXPECT_EQ(window->edtcari->text(), QStringLiteral("ROCK"));
    EXPECT_TRUE(window->playback.VocalWanted());

    // A mode that does not convert fails the request.
    EXPECT_EQ(Send(QStringLiteral("40#x")), QString());
    EXPECT_TRUE(window->MemLog.Lines().last().contains(QStringLiteral("=>ExecuteFromRequest ")));

    // "29": only "0" searches by artist.
    const struct {
        const char* command;
        int field;
    } fields[] = {{"29#1", 1}, {"29#0", 0}, {"29#", 1}, {"29#0", 0}, {"29#x", 1}};
    for (const auto& f : fields) {
        EXPECT_EQ(Send(QString::fromUtf8(f.command)), QStringLiteral("99#")) << f.command;
        EXPECT_EQ(window->cbtitsing->currentIndex(), f.field) << f.command;
    }

    // "28" empties the text and resets the mode even when the group does not convert.
    window->edtcari->setText(QStringLiteral("ABC"));
    window->cbMode->setCurrentIndex(3);
    EXPECT_EQ(Send(QStringLiteral("28#x")), QString());
    EXPECT_TRUE(window->edtcari->text().isEmpty());
    EXPECT_EQ(window->cbMode->currentIndex(), 0);
}

TEST_F(CommandProtocolTest, WithTheHardwareServiceDownOnlyTheMicrophoneCommandsLoseTheirAnswer)
{
    module->TyeDSP = 2; // and nothing listens on the service's port
    // For the preset the failure is logged and the answer still goes out, whereas a microphone
    // command fails as a whole and its answer is empty. The log check applies to all three.
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {{"30#2", "99#"}, {"31#50", ""}, {"32#1", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(Send(QString::fromUtf8(c.command)), QString::fromUtf8(c.answer)) << c.command;
        EXPECT_TRUE(window->MemLog.Lines().last().contains(QStringLiteral("=>ExecuteFromRequest ")))
            << c.command;
    }
}

TEST_F(CommandProtocolTest, AHardwareServiceThatNeverAcceptsHoldsTheRoomOnlyBriefly)
{
    // A service that listens but never accepts: its one-place queue is filled first, so the
    // player's connection attempt gets no answer at all.
    const int service = ListenAsHardwareService(0);
    const int waiting = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = HardwareServiceAddress();
    ASSERT_EQ(connect(waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    module->TyeDSP = 2;

    bool closed = false;
    // The signal is noted in a flag because the window can close while Send is still running its
    // event loop.
    QObject::connect(window.get(), &Tfplayer::Closed, window.get(), [&] { closed = true; });
    QTimer::singleShot(200, window.get(), [&] { window->close(); }); // while the request waits
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Send(QStringLiteral("31#50")), QString());
    // The wait is longer than the limit checked next, so a close that comes too late is reported
    // by the time measurement, with its number. The clock covers the request and the closing
    // together.
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 10000));
    EXPECT_LT(clock.elapsed(), 5000);
    const QString failure =
        window->MemLog.Lines().filter(QStringLiteral("=>ExecuteFromRequest ")).value(0);
    EXPECT_TRUE(failure.contains(QStringLiteral("timed out"))) << failure.toStdString();
    close(waiting);
    close(service);
}

TEST_F(CommandProtocolTest, TheNextEntryStartsFromThePromoAlsoWhileTheWindowIsOffScreen)
{
    window->hide(); // the promo panel's own flag counts, not whether it is on a screen
    CallTestProcedure(QStringLiteral("TestQueue(21,'9003')"));
    window->play_promo();
    // The number in the answer is not compared with the song's id, only that it is not 0. Which
    // song was really taken is checked below.
    const QString answer = Send(QStringLiteral("20#"));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("4#")) && answer != QStringLiteral("4#0"))
        << answer.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return window->playback.Song().onIDLagu == 9003; }));

    // A posted step that finds the playlist emptied selects nothing and shows the promo.
    CallTestProcedure(QStringLiteral("TestQueue(21,'')"));
    // The refreshed playlist arrives later, so the test waits until the queue has no request open.
    // PlayQueueHead would otherwise still see the old entry.
    window->PlaylistView();
    ASSERT_TRUE(WaitUntil([&] { return !window->roomQueue.Waiting(); }));
    // The text serves as a marker: selecting a song would replace it with a procedure call, so
    // finding it unchanged proves that no song was asked for.
    window->playback.SongCall().SetCommandText(QStringLiteral("none yet"));
    window->PlayQueueHead();
    EXPECT_EQ(window->playback.SongCall().CommandText(), QStringLiteral("none yet"));
    EXPECT_TRUE(window->playback.PromoShown());
}

TEST_F(CommandProtocolTest, ClosingDropsASongStartThatWasStillWaiting)
{
    EXPECT_EQ(Send(QStringLiteral("37#9003")), QStringLiteral("4#9003"));
    ASSERT_TRUE(WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Playing; }));
    // The posted step takes a plain pointer and no reference to the fixture's window, which is
    // reset before the step could run.
    Tfplayer* const w = window.get();
    PostToWindowThread(w, [w] { w->PlaySong(9003); }); // what a "1#" just before the end posts
    client.reset();
    // No events are handled between the posting and this line, so the step is still waiting in the
    // queue when the window is destroyed. Had it run, the log would hold a second start.
    window.reset();
    EXPECT_EQ(TTimerThread_wmp::Running(), 0);
    // The window and its MemLog are gone, so the check reads the file on disk. Sorting by time
    // puts the newest file first.
    const QDir logs(player.folder.Path() + QStringLiteral("log"));
    const QStringList files = logs.entryList(QDir::Files, QDir::Time);
    ASSERT_FALSE(files.isEmpty());
    QFile log(logs.filePath(files.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("sudah ambil data play"), 1); // the first song only
}

// A poll answers from published values, but never from before a step that a request queued
// ahead of it: while one is queued, the poll waits for the window thread.
TEST_F(CommandProtocolTest, AStatusPollComesAfterTheStepsQueuedBeforeIt)
{
    // Besides checking the idle answer, this creates the connection: the poll further down calls
    // client->Command directly and would find no client otherwise.
    EXPECT_EQ(Send(QStringLiteral("38#")), QStringLiteral("11#0;1000;0;0"));
    // Split at '#', "38#" gives the number and an empty argument, and these are the last two
    // entries of the list.
    EXPECT_EQ(Lines(window->LBMain).mid(Lines(window->LBMain).size() - 2),
              (QStringList{QStringLiteral("38"), QString()}));
    // The step is only queued here. It cannot run before this thread handles events again, which
    // the test puts off on purpose.
    Tfplayer* const w = window.get();
    // A song's record is read, as in a song start that "37" queued.
    w->remote.PostRequestStep([w] { w->playback.LoadSong(QStringLiteral("SelectLagu(9003);")); });
    auto answer =
        std::async(std::launch::async, [&] { return client->Command(QStringLiteral("38#")); });
    // This wait handles no events, so the queued step cannot finish. An answer within the 300 ms
    // would mean that the poll had overtaken it.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Once events were handled, the step ran first and the poll then reported its song: 9003
    // stands where the first poll had 0.
    EXPECT_EQ(answer.get(), QStringLiteral("11#9003;1000;0;0"));
}

// A poll answers from what the window had at the end of one of its steps: a level that a
// controller has just set shows in its next poll, and a song start that sets the song's id, waits
// 100 ms and then finds the file on no drive (song 9004) never shows that id, however often a
// controller polls meanwhile.
TEST_F(CommandProtocolTest, AStatusPollShowsOnlyWhatAWindowStepLeft)
{
    EXPECT_EQ(Send(QStringLiteral("31#50")), QStringLiteral("10#50"));
    EXPECT_EQ(Send(QStringLiteral("38#")), QStringLiteral("11#0;1000;0;50"));

    using Clock = std::chrono::steady_clock;
    // The two times enclose the whole exchange. A poll counts for a song start only if it was sent
    // after the start began and answered before it ended.
    struct Poll {
        Clock::time_point sent;
        Clock::time_point answered;
        QString answer;
    };
    // The poller's thread adds to the list while this thread counts in it, so both take this lock.
    std::mutex pollsLock;
    std::vector<Poll> polls;
    std::atomic<bool> polling{true};
    // Key and port are copied here so that the poller's thread never touches the module or the
    // window.
    const QString key = module->CommandKey;
    const auto port = quint16(window->Sys_Port->value());
    auto poller = std::async(std::launch::async, [&] {
        ControllerClient client(key, 10000);
        client.Connect(QStringLiteral("127.0.0.1"), port);
        while (polling) {
            const Clock::time_point sent = Clock::now();
            const QString answer = client.Command(QStringLiteral("38#"));
            const std::lock_guard guard(pollsLock);
            polls.push_back({sent, Clock::now(), answer});
        }
    });
    // The song starts on this thread, as the end of the song before would start it, until polls
    // have been answered while it ran (a busy machine may keep the poller waiting).
    const auto pollsDuring = [&](Clock::time_point begun, Clock::time_point ended) {
        const std::lock_guard guard(pollsLock);
        return std::count_if(polls.begin(), polls.end(), [&](const Poll& poll) {
            return poll.sent >= begun && poll.answered <= ended;
        });
    };
    qsizetype answeredDuringStarts = 0;
    // The loop ends after ten answers that fell within a start, or after 50 starts on a machine
    // too slow for that; the expectation below then fails rather than passing without evidence.
    for (int attempt = 0; attempt < 50 && answeredDuringStarts < 10; ++attempt) {
        const Clock::time_point begun = Clock::now();
        window->PlayingFromProcedure(QStringLiteral("SelectLagu(9004);"));
        answeredDuringStarts += pollsDuring(begun, Clock::now());
        WaitUntil([] { return false; }, 20);
    }
    polling = false;
    // The poller may be in the middle of a command that needs the window thread, so events are
    // handled until it has ended. Waiting for it directly could block both.
    while (poller.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    poller.get();
    EXPECT_GE(answeredDuringStarts, 10);
    // The list is read without the lock, which is possible only because get() has seen the thread
    // end. All answers are checked, not just those counted during a start.
    for (const Poll& poll : polls)
        ASSERT_EQ(poll.answer, QStringLiteral("11#0;1000;0;50"));
    EXPECT_EQ(window->playback.Song().onIDLagu, 0);
    EXPECT_TRUE(window->playback.PromoShown());
}

// The response of docs/protocol.md's worked example, as the player really sends it.
TEST_F(CommandProtocolTest, TheAnswerTravelsAsTheDocumentedTextValue)
{
    // The key must be set before Listen, so that the new server encrypts with it.
    module->CommandKey = QStringLiteral("ZvRoomCtl2026");
    Listen(ClosedLoopbackPort());
    const int port = window->Sys_Port->value();
    // A bare socket is used instead of ControllerClient so that the test sees the bytes
    // themselves, headers included.
    auto exchange = std::async(std::launch::async, [port] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray response;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // The message is an eight-byte length of 6, the three characters as two bytes each,
            // and an eight-byte zero as the length of a data block that is absent.
            const QByteArray request = QByteArray::fromHex("0000000000000006"
                                                           "320034002300"
                                                           "0000000000000000"); // "24#"
            send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            char buffer[256];
            pollfd ready{fd, POLLIN, 0};
            // TCP may deliver the answer in pieces, so reading goes on until all 58 bytes are
            // there: 8 + 6 for the text with its length, 8 for the block's length and 36 for the
            // block.
            while (response.size() < 58 && poll(&ready, 1, 10000) > 0) {
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                response.append(buffer, n);
            }
        }
        close(fd);
        return response;
    });
    while (exchange.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QByteArray response = exchange.get();

    ASSERT_EQ(response.size(), 58) << response.toHex().toStdString();
    EXPECT_EQ(response.left(22).toHex(), QByteArray("0000000000000006"
                                                    "390039002300"
                                                    "0000000000000024"));
    // The first 22 bytes are the text part and the block's length, 0x24 or 36, which matches the
    // remaining 58 - 22 bytes.
    const QByteArray block = response.mid(22);
    const DataBlockFilters filters(module->CommandKey);
    // The encrypted block depends on its nonce, so the player's block is compared in decoded form.
    // Encoding the same bytes with the document's nonce afterwards checks the encryption itself.
    const QByteArray documentedPlain = QByteArray::fromHex("00000001"
                                                           "0006"
                                                           "537472696e67"
                                                           "01"
                                                           "00000003"
                                                           "393923");
    EXPECT_EQ(filters.Decode(block, 1 << 20).toHex(), documentedPlain.toHex());
    // Under the document's nonce the same bytes give the document's block.
    EXPECT_EQ(filters.EncodeWithNonce(documentedPlain, 0x0001020304050607).toHex(),
              QByteArray("0001020304050607"
                         "31642a875c5d12e52acc0513dea4f0e8dc5f63cc7f176a43"
                         "b0073d2e"));
}

TEST_F(CommandProtocolTest, AnEffectPresetGoesTwiceOverTheSerialLine)
{
    // A pseudo-terminal stands for the audio processor's serial port.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Both this call and unlockpt are required before the other side of the pseudo-terminal can be
    // opened by name.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Without raw mode the terminal layer could echo or translate bytes, and what is read here
    // would differ from what the player wrote.
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    module->ComPortnya = QString::fromLocal8Bit(ptsname(master));
    module->TyeDSP = 1;

    // Bytes are collected until the line has been quiet for 300 ms. An empty result therefore
    // means that nothing arrived in that time.
    const auto received = [master] {
        QByteArray bytes;
        pollfd ready{master, POLLIN, 0};
        while (poll(&ready, 1, 300) > 0) {
            char buffer[64];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    };
    EXPECT_EQ(Send(QStringLiteral("30#6")), QStringLiteral("99#"));
    EXPECT_EQ(received(), QByteArray());
    EXPECT_EQ(Send(QStringLiteral("30#2")), QStringLiteral("99#"));
    // The preset is a block of eight bytes, and the line must carry it twice in a row, 16 bytes in
    // all.
    const QByteArray preset2 = QByteArray::fromHex("7B7D013301017D7B");
    EXPECT_EQ(received().toHex(), (preset2 + preset2).toHex());
    close(master);
}

TEST_F(CommandProtocolTest, APeersTextIsLoggedCutToItsLengthAndEscapedSoItWritesNoLineOfItsOwn)
{
    // The number after the ellipsis is the length of the whole text, not of the part removed.
    const QString cut = QStringLiteral("\u2026 (%1 characters)");
    const QString longCommand = QStringLiteral("99#") + QString(3997, QLatin1Char('x'));
    // The cut comes after 200 characters: "99#" and 197 of the 3997 letters, followed by the full
    // length of 3 + 3997 = 4000.
    const QString written = QStringLiteral("99#") + QString(197, QLatin1Char('x')) + cut.arg(4000);
    EXPECT_EQ(Send(longCommand), QString());
    QStringList log = window->MemLog.Lines();
    // The empty answer takes the last line, so the command is the one before it.
    EXPECT_EQ(log.value(log.size() - 2), written);
    // The diagnostic list shows the argument the same way.
    EXPECT_TRUE(Lines(window->LBMain).contains(QString(200, QLatin1Char('x')) + cut.arg(3997)))
        << Lines(window->LBMain).join(QLatin1Char('\n')).toStdString();

    // Line ends, tabs and other control characters become visible escapes, and a backslash is
    // doubled so that a typed "\r" differs from an escaped one. The star is escaped only at the
    // start of the text; in the first case it stands further in and stays.
    const struct {
        const char* command;
        const char* written;
    } forged[] = {
        {"99#x\r\n*23:59:59 =>Form Fplayer Close", "99#x\\r\\n*23:59:59 =>Form Fplayer Close"},
        {"*23:59:59 =>Form Fplayer Close", "\\x2A23:59:59 =>Form Fplayer Close"},
        {"99#a\\r\tb\x1b", "99#a\\\\r\\tb\\x1B"},
    };
    for (const auto& c : forged) {
        Send(QString::fromUtf8(c.command));
        log = window->MemLog.Lines();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.written))) << c.command;
    }
    EXPECT_FALSE(log.contains(QStringLiteral("*23:59:59 =>Form Fplayer Close")));

    // A failure whose message carries the argument is cut and escaped with it.
    Send(QStringLiteral("27#") + QString(4000, QLatin1Char('7')) + QStringLiteral("x\r\n"));
    // The argument has 4003 characters: 4000 sevens, the "x" and the two of the line end. The
    // count of 4034 is that of the whole message around it.
    const QString failure = window->MemLog.Lines().last();
    EXPECT_TRUE(failure.contains(QStringLiteral("=>ExecuteFromRequest '") + QString(100, '7')))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(cut.arg(4034))) << failure.toStdString();

    // Every line of the log file is one the player wrote or one request's text or answer.
    window->AddLog(QStringLiteral("end"));
    // The limit leaves room for the 200 characters kept, the note with the length and the time at
    // the front. A longer line would mean that some text reached the file uncut.
    for (const QByteArray& line : window->MemLog.FileContent().split('\n'))
        EXPECT_LE(line.size(), 300) << line.left(80).toStdString();
}

TEST_F(CommandProtocolTest, AFloodOfDistinctLongCommandsKeepsTheLogAndTheListsWithinTheirBounds)
{
    constexpr qint64 bound = 64 * 1024;
    window->MemLog.SetMaxBytes(bound);
    // A hundred more than the history can hold, so the oldest entries must have been dropped by
    // the end and the list must stand exactly at its maximum.
    const int requests = window->LbHistory->MaxLines() + 100;
    for (int i = 0; i < requests; ++i) {
        // Distinct, so nothing compresses away; a '#' in every few characters fills the split.
        QString command = QStringLiteral("99#%1 ").arg(i);
        // The hash has a fixed seed, so the texts look random but are the same in each run and a
        // failure can be repeated.
        for (int part = 0; command.size() < 4000; ++part)
            command += QString::number(qHash(i * 1000 + part, 7u), 36) + QLatin1Char('#');
        ASSERT_EQ(Send(command), QString()) << i;
        // The bounds are checked after each request because the log may not exceed them even for a
        // moment; a look at the end alone would miss that.
        ASSERT_LE(window->MemLog.HeldBytes(), bound) << i;
        ASSERT_LE(window->MemLog.MemoryBytes(), bound) << i;
    }
    const QStringList log = window->MemLog.Lines();
    // The first line survives although later ones were dropped, and the shortening is announced by
    // a single line however often it took place.
    EXPECT_EQ(log.first(), QStringLiteral("MemLog"));
    EXPECT_EQ(log.filter(QStringLiteral("=>Activity log: ")).size(), 1);
    // The newest request must still be there. As its answer is empty, it stands on the line before
    // the last.
    EXPECT_TRUE(log.value(log.size() - 2).startsWith(QStringLiteral("99#%1 ").arg(requests - 1)));
    EXPECT_TRUE(log.value(log.size() - 2).endsWith(QStringLiteral(" characters)")));
    for (QListWidget* list : {window->LbHistory, window->LBMain})
        EXPECT_LE(list->count(), window->LbHistory->MaxLines());
    EXPECT_EQ(window->LbHistory->count(), window->LbHistory->MaxLines());
}

TEST(ServerLogTexts, TheServersEventsBecomeTheseLines)
{
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(ClientConnectedText(id), QStringLiteral("Client %1 connected").arg(id));
    EXPECT_EQ(ClientDisconnectedText(id), QStringLiteral("Client %1 disconnected").arg(id));
    EXPECT_EQ(ClientErrorText(QStringLiteral("AB"), 110, QStringLiteral("Read timed out.")),
              QStringLiteral("Client AB error: 110 - Read timed out."));
}

TEST(CommandArguments, OnlyASignedDecimalNumberConverts)
{
    // The upper limit of int converts, and one more gives no value instead of wrapping round. The
    // last case passes its length of 5 explicitly, because the text would otherwise end at the NUL
    // and look like a valid "5".
    const struct {
        QString text;
        std::optional<int> value;
    } cases[] = {
        {QStringLiteral("5"), 5},
        {QStringLiteral("-5"), -5},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("2147483648"), std::nullopt},
        {QStringLiteral("0x1F"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QString(), std::nullopt},
        {QString::fromUtf16(u"5\0xyz", 5), std::nullopt}, // a NUL does not end the number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalInteger(c.text), c.value) << c.text.toStdString();
        // Both functions must agree: where DecimalInteger gives no value, IntegerArgument throws
        // Failure.
        if (c.value)
            EXPECT_EQ(IntegerArgument(c.text), *c.value);
        else
            EXPECT_THROW(IntegerArgument(c.text), Failure);
    }
}
