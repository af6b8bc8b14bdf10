// The venue's database server failing under an active room, on a server of the test's own.
// Stopped and started again: while it is down each poll of the room record fails with one log
// line; once it is back, the first call of any kind opens a fresh session and works. Frozen (it
// stops answering and closes nothing): a call waits only for its bound and leaves one log line,
// a stop request during a frozen song search ends the window at once with its log written, and a
// stopped query worker gives up its frozen call at once.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "data/ThreadDataKoneksi.h"
#include "platform/DbDataset.h"
#include "platform/DbWaits.h"
#include "platform/MariaDbSession.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "platform/TerminationSignals.h"
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"
#include "support/MediaFixtures.h"
#include "support/PrivateMariaDb.h"
#include "support/TestPlayer.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class DatabaseFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(database.Running());
        MakeKaraokeVideo(drives.path() + QStringLiteral("/C/TEST/three.mkv"), 3.0);
        module->ServerLaguHost = database.Host();
        module->AdoConn.Close();
        window->Sys_idroom->setValue(21);
        window->Sys_Room->setText(QStringLiteral("PLAY 21"));
        window->Sys_Status->setCurrentIndex(1);
        window->Sys_Players->setCurrentIndex(1);
        window->Shared = {QStringLiteral("C")};
        window->FrezeON();
        window->show();
        // The monitor runs; the tests make its ticks themselves.
        window->TmrHandle->setInterval(3600 * 1000);
        window->TmrHandle->start();
    }

    void TearDown() override
    {
        database.Thaw();
        ProgramEndCancellation().Withdraw();
        SetWindowThreadClosing(false);
    }

    // One tick that reads the room record; true when it did, without a log line.
    bool Poll()
    {
        const qsizetype lines = window->MemLog.Lines().size();
        window->Sys_User->clear();
        window->CekAkses = 9;
        window->TmrHandleTimer();
        if (!WaitUntil([this] { return !window->roomRecordPoll.Busy(); }, 60000))
            return false;
        return window->Sys_User->text() == QStringLiteral("TESTER") &&
               window->MemLog.Lines().size() == lines;
    }

    bool Search()
    {
        window->AdvSonglist->clear();
        window->edtcari->setText(QStringLiteral("LAGU TIGA"));
        window->CurrentSearch();
        return WaitUntil([this] { return !window->songSearch.Waiting(); }, 60000) &&
               window->AdvSonglist->count() == 1 && window->AdvSonglist->Tag(0) == 9003;
    }

    bool StartSong()
    {
        window->wmp->controls.stop();
        window->PlayingFromProcedure(CallText::SelectLagu(9003));
        return window->playback.Song().onIDLagu == 9003 &&
               WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Playing; });
    }

    int FailedPollLines() const
    {
        return int(window->MemLog.Lines().filter(QStringLiteral("=>TmrHandleTimer ")).size());
    }

    PrivateMariaDb database;
    QTemporaryDir drives;
    TestPlayer player{drives.path()};
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
};

// Discards what the query worker hands over.
struct IgnoredResults : QueryWorkerResults {
    void StoreRoomId(int) override {}
    void StoreValidasi(int) override {}
    void StoreMapping(const QStringList&) override {}
    void RequestFinished(int) override {}
    void LogCatalogueFailure(const QString&) override {}
};

} // namespace

TEST_F(DatabaseFaultTest, PollsFailWhileItIsDownAndTheFirstCallAfterItsReturnWorks)
{
    const std::function<bool()> poll = [this] { return Poll(); };
    const std::function<bool()> search = [this] { return Search(); };
    const std::function<bool()> startSong = [this] { return StartSong(); };
    const struct {
        const char* first;
        const std::function<bool()>& call;
        int pollsWhileDown; // none: the session held from before the restart meets the call
    } cases[] = {
        {"poll", poll, 3}, {"search", search, 3}, {"song start", startSong, 3},
        {"poll", poll, 0}, {"search", search, 0}, {"song start", startSong, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Poll()) << c.first; // the room holds its session open between polls
        database.Stop();
        const int failedBefore = FailedPollLines();
        for (int tick = 0; tick < c.pollsWhileDown; ++tick)
            EXPECT_FALSE(Poll()) << c.first;
        EXPECT_EQ(FailedPollLines(), failedBefore + c.pollsWhileDown) << c.first;
        if (c.pollsWhileDown > 0) {
            EXPECT_GE(window->CekAkses, 10) << "the next tick polls again";
        }

        ASSERT_TRUE(database.Start());
        EXPECT_TRUE(c.call()) << c.first << " after " << c.pollsWhileDown << " failed polls\n"
                              << window->MemLog.Lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Poll()) << c.first;
        EXPECT_TRUE(Search()) << c.first;
        EXPECT_TRUE(StartSong()) << c.first;
    }
}

TEST_F(DatabaseFaultTest, APollGivesUpWithinItsBoundWithOneLogLine)
{
    const struct {
        const char* name;
        bool sessionOpen;
        int boundSeconds; // the longest wait the poll may make
        const char* message;
    } cases[] = {
        // The call's time, then a moment to ask the server to stop the query.
        {"call on an open session", true, kCommandTimeoutSeconds + 1, "Query timeout expired"},
        // One opening only: the call's own opening right after it does not wait again.
        {"opening a session", false, kConnectTimeoutSeconds, nullptr},
    };
    for (const auto& c : cases) {
        // Once the server is back (and a held-off opening may be tried again), polls work.
        ASSERT_TRUE(WaitUntil([this] { return Poll(); }, 30000)) << c.name;
        if (!c.sessionOpen) {
            window->roomRecordPoll.Run(module->CatalogueConnectionString(),
                                       [](DbConnection& session) {
                                           session.Close();
                                           return std::function<void()>();
                                       });
            ASSERT_TRUE(WaitUntil([this] { return !window->roomRecordPoll.Busy(); }));
        }
        const qsizetype before = window->MemLog.Lines().size();
        database.Freeze();

        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(Poll()) << c.name;
        const qint64 waited = clock.elapsed();
        database.Thaw();

        EXPECT_GE(waited,
                  qint64(std::min(kCommandTimeoutSeconds, kConnectTimeoutSeconds)) * 1000 - 500)
            << c.name;
        EXPECT_LT(waited, qint64(c.boundSeconds) * 1000 + 4000) << c.name;
        const QStringList lines = window->MemLog.Lines().mid(before);
        ASSERT_EQ(lines.size(), 1) << c.name << "\n" << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("=>TmrHandleTimer ")))
            << lines[0].toStdString();
        if (c.message)
            EXPECT_TRUE(
                lines[0].endsWith(QStringLiteral("=>TmrHandleTimer ") + QLatin1String(c.message)))
                << lines[0].toStdString();
        else
            EXPECT_GT(lines[0].size(), QStringLiteral("*00:00:00 =>TmrHandleTimer ").size());
    }
}

TEST_F(DatabaseFaultTest, AStopRequestDuringAFrozenSearchEndsTheWindowWithItsLogWritten)
{
    ASSERT_TRUE(Poll());
    bool closed = false;
    bool searchWaitingAtClose = false;
    QObject::connect(window.get(), &Tfplayer::Closed, [&] {
        closed = true;
        searchWaitingAtClose = window->songSearch.Waiting();
    });
    const QPointer<Tfplayer> closing(window.get());
    OnTerminationSignal([closing] {
        if (closing)
            closing->close();
    });
    database.Freeze();

    // The stop request comes while the search waits for the frozen server (50 s at most).
    std::atomic<qint64> signalledAt{0};
    QElapsedTimer clock;
    clock.start();
    std::thread stopRequest([&] {
        std::this_thread::sleep_for(1s);
        signalledAt = clock.elapsed();
        kill(getpid(), SIGTERM);
    });
    window->edtcari->setText(QStringLiteral("LAGU TIGA"));
    window->Timer1Timer();
    EXPECT_TRUE(WaitUntil([&closed] { return closed; }, 10000));
    stopRequest.join();
    const QString logFolder = module->FullPath + QStringLiteral("log");
    window.reset(); // writes the log
    const qint64 ended = clock.elapsed();

    EXPECT_TRUE(searchWaitingAtClose) << "the search was still waiting when the stop came";
    EXPECT_LT(ended - signalledAt, 5000);
    const QStringList logs = QDir(logFolder).entryList({QStringLiteral("Log *.txt")});
    ASSERT_EQ(logs.size(), 1);
    QFile log(logFolder + QLatin1Char('/') + logs[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("=>Form Fplayer Close"))) << text.toStdString();
}

TEST_F(DatabaseFaultTest, AStoppedQueryWorkerGivesUpItsFrozenCallAtOnce)
{
    module->Connected();
    database.Freeze();
    QObject context;
    IgnoredResults results;
    StoredProcDataset SpCall(&module->AdoConn, QStringLiteral("SpCall"));
    SpCall.SetCommandText(CallText::Validasi_room(QStringLiteral("PLAY 21")));
    auto worker = std::make_unique<ThreadDataKoneksi>(*module, &context, &results);
    worker->ExecSQLC(&SpCall, 0);
    std::this_thread::sleep_for(500ms); // the worker now waits for the server

    QElapsedTimer clock;
    clock.start();
    worker.reset(); // stops the worker and waits for it
    EXPECT_LT(clock.elapsed(), 3000);
}
