// The room's queue when the database server stalls or goes away at a song's end, on a server of
// the test's own. Frozen (it stops answering and closes nothing) from the moment the first song
// plays: that song's count, its end and the next song's start all meet the silent server; the TV
// shows the promo screen meanwhile, the window is never held for the server and controllers are
// answered at once, and once the server answers the next song plays, the playlist view shows the
// queue and each song is counted once. Stopped: the song start fails at once, the room says so
// once, and it starts the next song by itself once the server is back.
#include "data/Tfmodule.h"
#include "fault/ControllersMeanwhile.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "support/MediaFixtures.h"
#include "support/PrivateMariaDb.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class QueueStallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(database.Running());
        MakeKaraokeVideo(drives.path() + QStringLiteral("/C/TEST/three.mkv"), 3.0);
        MakeKaraokeVideo(drives.path() + QStringLiteral("/C/TEST/two.mkv"), 3.0);
        module->ServerLaguHost = database.Host();
        module->AdoConn.Close();
        window->Sys_Room->setText(QStringLiteral("PLAY 21"));
        window->Sys_Status->setCurrentIndex(1);
        window->Shared = {QStringLiteral("C")};
        window->FrezeON();
        window->show();
        Call(QStringLiteral("TestQueue(21,'9003,9002,9001')"));
        counted[0] = PlayCount(9003);
        counted[1] = PlayCount(9002);
    }

    void TearDown() override { database.Thaw(); }

    int Call(const QString& callText, const char* column = nullptr)
    {
        return CallTestProcedure(callText, column, database.Host());
    }
    int PlayCount(int song)
    {
        return Call(QStringLiteral("TestPlayCount(%1)").arg(song), "jumlah");
    }
    bool Plays(int song) const
    {
        return window->playback.Song().onIDLagu == song &&
               window->wmp->playState() == MediaPlayer::Playing;
    }
    qsizetype LogLines(const char* containing) const
    {
        return window->MemLog.Lines().filter(QLatin1String(containing)).size();
    }
    std::string Log() const { return window->MemLog.Lines().join(QLatin1Char('\n')).toStdString(); }
    // The songs of the playlist view, head first.
    QStringList Listed() const
    {
        QStringList songs;
        for (int row = 0; row < window->lvPlaylist->count(); ++row)
            songs.append(window->lvPlaylist->Hint(row));
        return songs;
    }

    // Each song counted once, once its count had time to arrive.
    void ExpectEachSongCountedOnce()
    {
        EXPECT_TRUE(WaitUntil([&] { return PlayCount(9002) == counted[1] + 1; }, 10000));
        WaitUntil([] { return false; }, 1000); // a second count would arrive by now
        EXPECT_EQ(PlayCount(9003), counted[0] + 1);
        EXPECT_EQ(PlayCount(9002), counted[1] + 1);
    }

    PrivateMariaDb database;
    QTemporaryDir drives;
    TestPlayer player{drives.path()};
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
    int counted[2] = {0, 0}; // the counts of 9003 and 9002 before the test
};

} // namespace

TEST_F(QueueStallTest, AFreezeAcrossASongsEndPlaysTheNextSongOnceTheServerAnswers)
{
    window->Sys_Port->setValue(ClosedLoopbackPort());
    window->KonekPortOrPipe();
    TestController controller(module->CommandKey, window->Sys_Port->value());
    // Frozen once the first song plays and the list shows what waits behind it.
    QElapsedTimer frozen;
    QTimer freeze;
    QObject::connect(&freeze, &QTimer::timeout, [&] {
        if (!frozen.isValid() && Plays(9003) && Listed() == QStringList{"9002", "9001"}) {
            database.Freeze();
            frozen.start();
        }
    });
    freeze.start(5);
    window->next_lagu();
    ASSERT_TRUE(WaitUntil([&] { return frozen.isValid(); }, 10000)) << Log();
    freeze.stop();

    // The window thread's longest step, and the slowest answer, while the server is frozen.
    QElapsedTimer sinceBeat;
    sinceBeat.start();
    qint64 longestStep = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout,
                     [&] { longestStep = std::max(longestStep, sinceBeat.restart()); });
    beat.start(50);
    const ControllersMet met =
        SendVolumeAndVocalUntil(controller, [&] { return frozen.elapsed() >= 20000; });
    beat.stop();
    EXPECT_TRUE(window->playback.PromoShown() && window->pnlpromo->isVisible()) << Log();
    EXPECT_EQ(window->playback.Song().onIDLagu, 0) << "the status names no song while none plays";
    EXPECT_LT(met.slowest, 1000) << "a controller waited for the frozen server";
    EXPECT_GE(met.answered, 40);
    EXPECT_LT(longestStep, 1000) << "the window waited for the frozen server";

    database.Thaw();
    EXPECT_TRUE(WaitUntil([&] { return Plays(9002); }, 20000)) << Log();
    EXPECT_TRUE(WaitUntil([&] { return Listed() == QStringList{"9001"}; }, 5000))
        << Listed().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(window->lblCountPlaylist->text(), QStringLiteral("1"));
    EXPECT_EQ(LogLines("=>berhasil play "), 2) << Log();
    EXPECT_EQ(LogLines("=>harusnya sudah play"), 2) << Log();
    ExpectEachSongCountedOnce();
}

TEST_F(QueueStallTest, AStoppedServerAtASongsEndIsSaidOnceAndTheQueueGoesOnWhenItIsBack)
{
    window->next_lagu();
    // The first song is counted before the server goes.
    ASSERT_TRUE(WaitUntil([&] { return Plays(9003) && PlayCount(9003) == counted[0] + 1; }, 10000))
        << Log();
    database.Stop();
    const char* waits = "the database does not answer: the room tries its queue again every 3 s";
    ASSERT_TRUE(WaitUntil([&] { return LogLines(waits) == 1; }, 15000)) << Log();
    EXPECT_TRUE(window->playback.PromoShown() && window->pnlpromo->isVisible());
    EXPECT_EQ(window->playback.Song().onIDLagu, 0);
    WaitUntil([] { return false; }, 4000); // tries that find the server still down
    EXPECT_EQ(LogLines(waits), 1) << Log();
    EXPECT_EQ(LogLines("=>Playing From Procedure "), 1) << Log();

    ASSERT_TRUE(database.Start());
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(WaitUntil([&] { return Plays(9002); }, 20000)) << Log();
    EXPECT_LT(back.elapsed(), 10000);
    EXPECT_EQ(LogLines("the room goes on with its queue"), 1) << Log();
    ExpectEachSongCountedOnce();
}
