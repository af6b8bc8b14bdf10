// The playback engine, the clock and the promo screen with real media and the test server.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "platform/MessageBoxes.h"
#include "platform/SmoothListBox.h"
#include "player/SongEnd.h"
#include "player/TTimerThread_wmp.h"
#include "player/Tfplayer.h"
#include "support/MediaFixtures.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The tests queue songs for this room, and SetUp writes the same 21 into the text of Sys_Room.
// Change both together, or the window and the queue no longer speak of the same room.
const int kRoom = 21;

// Songs lie on two drives: two and three on C, one only on D.
QTemporaryDir* drives = nullptr;

// Runs the real player window against generated videos and the test database. The videos are made
// once for the whole suite, while each test gets a fresh player, which SetUp gives a room, an
// active status and its drives. Tests then call window methods or queue songs, let the message
// loop run through WaitUntil, and read labels, log lines and play counts.
class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // This has to exist before a fixture object is built, because the initializer of the
        // player member dereferences it. The suite-wide setup runs early enough for that; SetUp
        // would be too late.
        drives = new QTemporaryDir;
        const QString root = drives->path();
        QDir().mkpath(root + QStringLiteral("/C/TEST"));
        QDir().mkpath(root + QStringLiteral("/D/TEST"));
        MakeKaraokeVideo(root + QStringLiteral("/C/TEST/two.mkv"), 3.0);
        MakeKaraokeVideo(root + QStringLiteral("/C/TEST/three.mkv"), 3.0);
        MakeKaraokeVideo(root + QStringLiteral("/D/TEST/one.mkv"), 3.0);
    }
    static void TearDownTestSuite()
    {
        delete drives;
        drives = nullptr;
    }

    void SetUp() override
    {
        window->Sys_Room->setText(QStringLiteral("PLAY 21"));
        window->Sys_Status->setCurrentIndex(1);
        // The order matters to the path of a song that is found nowhere: it keeps the last drive,
        // so song 9004 ends as D:\TEST\nowhere.mkv.
        window->Shared = {QStringLiteral("C"), QStringLiteral("D")};
        // Without a shown window, isVisible() would give false for each child, and the checks on
        // pnlpromo would fail whatever its own state.
        window->show();
    }

    void TearDown() override
    {
        // The window goes first, so that the count below shows whether its clock ended with it.
        // Since window is a reference into player, this empties the player's own pointer, and
        // nothing is destroyed twice afterwards.
        window.reset();
        EXPECT_EQ(TTimerThread_wmp::Running(), 0);
    }

    // The column names the result value to hand back. Calls that only change the queue leave it
    // out and ignore the result.
    int Call(const QString& callText, const char* column = nullptr)
    {
        return CallTestProcedure(callText, column);
    }

    // The count is kept in the database, so tests read it before playing and compare the
    // difference, not a fixed number.
    int PlayCount(int song)
    {
        return Call(QStringLiteral("TestPlayCount(%1)").arg(song), "jumlah");
    }

    QStringList LogLines(const QString& containing) const
    {
        return window->MemLog.Lines().filter(containing);
    }

    // Lists the queue into the playlist view and waits until the list shows the listing.
    void ListQueue()
    {
        // The callback sets this flag when a listing is done, also after a failed query.
        // ASSERT_TRUE needs a function returning void and leaves only this helper, so a timeout
        // marks the test as failed but its body goes on.
        bool shown = false;
        window->PlaylistView([&](const QueueListing&) { shown = true; });
        ASSERT_TRUE(WaitUntil([&] { return shown; }));
    }

    // Declared before the two references below, which bind to its members and need it to be
    // constructed already.
    TestPlayer player{drives->path()};
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
};

} // namespace

TEST_F(PlaybackTest, TheQueuePlaysThroughInOrderCountsEachSongOnceAndEndsOnThePromoScreen)
{
    Call(QStringLiteral("TestQueue(%1,'9002,9001,9003')").arg(kRoom));
    // Index 0 to 2 belong to songs 9001 to 9003, not to their places in the queue, which starts
    // with 9002.
    const int before[] = {PlayCount(9001), PlayCount(9002), PlayCount(9003)};
    QStringList played;
    int mostClocks = 0;
    QTimer watch;
    // Samples the engine every 20 ms while WaitUntil runs the loop. A path is added only when it
    // differs from the last one, so many samples of one song give one entry. An id of 0 means that
    // no song is loaded.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mostClocks = std::max(mostClocks, TTimerThread_wmp::Running());
        const CurrentSong& song = window->playback.Song();
        if (song.onIDLagu != 0 && (played.isEmpty() || played.last() != song.oFthePath))
            played.append(song.oFthePath);
    });
    watch.start(20);

    window->next_lagu();
    ASSERT_TRUE(
        WaitUntil([&] { return played.size() == 3 && window->playback.PromoShown(); }, 30000))
        << played.join(QLatin1Char(' ')).toStdString() << "\n"
        << window->MemLog.Lines().join(QLatin1Char('\n')).toStdString();
    watch.stop();

    // The queue 9002, 9001, 9003 becomes two, one, three, so playback has to change from drive C
    // to D and back again.
    EXPECT_EQ(played,
              (QStringList{QStringLiteral("C:\\TEST\\two.mkv"), QStringLiteral("D:\\TEST\\one.mkv"),
                           QStringLiteral("C:\\TEST\\three.mkv")}));
    EXPECT_EQ(PlayCount(9001), before[0] + 1);
    EXPECT_EQ(PlayCount(9002), before[1] + 1);
    EXPECT_EQ(PlayCount(9003), before[2] + 1)
        << window->MemLog.Lines().join(QLatin1Char('\n')).toStdString();
    // No sample may find two clocks at once: the clock of a finished song has to be gone before
    // the next one runs.
    EXPECT_LE(mostClocks, 1);
    EXPECT_TRUE(window->pnlpromo->isVisible());
    EXPECT_EQ(window->playback.Song().onIDLagu, 0);
    EXPECT_EQ(window->lvPlaylist->count(), 0);
    EXPECT_EQ(window->lblCountPlaylist->text(), QStringLiteral("0"));
    EXPECT_EQ(LogLines(QStringLiteral("=>berhasil play ")).size(), 3);
    EXPECT_EQ(LogLines(QStringLiteral("=>harusnya sudah play")).size(), 3);
}

TEST_F(PlaybackTest, APauseAndResumeInTheFirstSecondsIsNotCountedAgain)
{
    const int before = PlayCount(9003);
    window->PlayingFromProcedure(CallText::SelectLagu(9003));
    ASSERT_TRUE(WaitUntil([&] { return window->playback.OncePerSongWorkDone(); }));
    window->wmp->controls.pause();
    // Each command is followed by a wait for its state. Otherwise play() could arrive before the
    // pause took effect, and there would be no resume to test.
    ASSERT_TRUE(WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Paused; }));
    window->wmp->controls.play();
    ASSERT_TRUE(WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Playing; }));
    // The condition never holds, so this line merely lets the loop run for the full time, in which
    // a wrong second count would show up.
    WaitUntil([] { return false; }, 1200); // a few ticks of the new clock
    EXPECT_EQ(PlayCount(9003), before + 1);
    // The song's own volume replaced the silent start.
    EXPECT_EQ(window->wmp->settings.volume(), 60);
}

TEST_F(PlaybackTest, TheVocalSwitchPicksTheSongsStreams)
{
    window->PlayingFromProcedure(CallText::SelectLagu(9003)); // voc 1, xvoc 0
    ASSERT_TRUE(WaitUntil([&] { return window->playback.OncePerSongWorkDone(); }));
    // No vocal is wanted in a new window, so the stream index comes from xvoc, which is 0. Once
    // vocals are wanted below, voc gives index 1.
    EXPECT_TRUE(WaitUntil([&] { return window->wmp->controls.currentAudioLanguageIndex() == 0; }));
    window->playback.SetVocalWanted(true);
    window->gantiVocal();
    EXPECT_TRUE(WaitUntil([&] { return window->wmp->controls.currentAudioLanguageIndex() == 1; }));
}

TEST_F(PlaybackTest, FailuresAndMissingFilesShowThePromoScreen)
{
    // The failed call leaves one log line and no song data, which is why the later check for
    // "sudah ambil data play" finds just the line of song 9004.
    window->PlayingFromProcedure(QStringLiteral("NoSuchProcedure(1);"));
    EXPECT_EQ(LogLines(QStringLiteral("=>Playing From Procedure ")).size(), 1);

    window->PlayingFromProcedure(CallText::SelectLagu(9004)); // on no drive
    EXPECT_TRUE(window->playback.PromoShown());
    EXPECT_TRUE(window->pnlpromo->isVisible());
    EXPECT_EQ(window->playback.Song().oFthePath, QStringLiteral("D:\\TEST\\nowhere.mkv"));
    EXPECT_EQ(LogLines(QStringLiteral("=>sudah ambil data play")).size(), 1);
    EXPECT_TRUE(LogLines(QStringLiteral("=>harusnya sudah play")).isEmpty());

    // No drives at all: nothing happens.
    window->Shared.clear();
    // Song 9004 left this flag set. Clearing it makes the last check depend on the call without
    // drives alone.
    window->playback.SetPromoShown(false);
    window->PlayingFromProcedure(CallText::SelectLagu(9003));
    EXPECT_FALSE(window->playback.PromoShown());
    EXPECT_TRUE(LogLines(QStringLiteral("=>harusnya sudah play")).isEmpty());
}

TEST_F(PlaybackTest, TheCaptionsAreCutWithAnEllipsis)
{
    window->PlayingFromProcedure(CallText::SelectLagu(9002));
    const QString ellipsis(QChar(0x2026));
    // No wait comes before these checks, so the captions must be set by the time the call returns.
    // The title is cut after 14 characters here and after 4 in lbl01, while the short "XY" stays
    // whole.
    EXPECT_EQ(window->LPlayNow->text(),
              QStringLiteral("ABCDEFGHIJKLMN") + ellipsis + QStringLiteral(" - XY"));
    EXPECT_EQ(window->lbl01->text(), QStringLiteral("ABCD") + ellipsis + QStringLiteral(" - XY"));
    ASSERT_TRUE(WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Playing; }));
    window->wmp->controls.stop();
    EXPECT_TRUE(WaitUntil([&] { return window->LPlayNow->text() == QStringLiteral("No Song"); }));
}

TEST_F(PlaybackTest, ThePlaylistViewShowsTheQueueHeadFirst)
{
    Call(QStringLiteral("TestQueue(%1,'9005,9001')").arg(kRoom));
    ListQueue();
    ASSERT_EQ(window->lvPlaylist->count(), 2);
    EXPECT_EQ(window->lblCountPlaylist->text(), QStringLiteral("2"));
    const QString ellipsis(QChar(0x2026));
    // The list cuts the title after 29 characters and shows all 21 of the second part. LNextSong
    // below cuts both after 19, so there the second part gets an ellipsis too.
    EXPECT_EQ(window->lvPlaylist->Notes(0), QStringLiteral("<html>ABCDEFGHIJKLMNOPQRSTUVWXYZ012") +
                                                ellipsis +
                                                QStringLiteral(" - abcdefghijklmnopqrstu</html>"));
    // The hint carries the song id as text, and the tag grows along the queue.
    EXPECT_EQ(window->lvPlaylist->Hint(0), QStringLiteral("9005"));
    EXPECT_LT(window->lvPlaylist->Tag(0), window->lvPlaylist->Tag(1));
    EXPECT_EQ(window->LNextSong->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRS") + ellipsis +
                                             QStringLiteral(" - abcdefghijklmnopqrs") + ellipsis);
    ListQueue(); // reloads, never appends
    EXPECT_EQ(window->lvPlaylist->count(), 2);

    // A failing query leaves what was shown.
    const QString host = module->ServerLaguHost;
    // Nothing answers at this address, so the query fails. The callback still comes, or ListQueue
    // would time out.
    module->ServerLaguHost = QStringLiteral("127.0.0.1;Port=1");
    ListQueue();
    EXPECT_EQ(window->lvPlaylist->count(), 2);
    EXPECT_EQ(window->lblCountPlaylist->text(), QStringLiteral("2"));
    module->ServerLaguHost = host;

    Call(QStringLiteral("TestQueue(%1,'')").arg(kRoom));
}

TEST_F(PlaybackTest, ANewerListingSupersedesAnOlderOneAndEveryCallerReadsTheNewerList)
{
    // The queue changes between the two listings, which the window asks for without waiting.
    Call(QStringLiteral("TestQueue(%1,'9005,9001')").arg(kRoom));
    std::vector<int> heads;
    std::vector<int> listed;
    const auto readHead = [&](const QueueListing& queue) {
        // Reads the list control at the moment of the callback, with 0 for an empty list, and not
        // just the listing that was passed in. That shows whether the view was already updated
        // when the caller was told.
        heads.push_back(window->lvPlaylist->count() > 0 ? window->lvPlaylist->Hint(0).toInt() : 0);
        listed.push_back(int(queue.entries.size()));
    };
    window->PlaylistView(readHead);
    Call(QStringLiteral("TestQueue(%1,'9003')").arg(kRoom));
    window->PlaylistView(readHead);
    ASSERT_TRUE(WaitUntil([&] { return heads.size() == 2; }));
    EXPECT_FALSE(window->roomQueue.Waiting());
    // Had the first caller been served from its own listing, its head would be 9005 and its size
    // 2.
    EXPECT_EQ(heads, (std::vector<int>{9003, 9003})); // both read the newer list, in order
    EXPECT_EQ(listed, (std::vector<int>{1, 1}));
    EXPECT_EQ(window->lblCountPlaylist->text(), QStringLiteral("1"));

    Call(QStringLiteral("TestQueue(%1,'')").arg(kRoom));
}

TEST_F(PlaybackTest, ThePromoPicturesFollowInNameOrderWhileThePromoScreenIsUp)
{
    // The fixture folder holds a-first (red) and b-second (blue).
    const auto shown = [&] { return window->imgpromo->pixmap().toImage().pixelColor(1, 1); };
    EXPECT_EQ(shown(), QColor(Qt::red));
    window->play_promo();
    // The tick is called directly, so the test does not depend on the interval. With two pictures
    // the index goes from 0 to 1 and back to 0.
    window->timerImageTimer();
    EXPECT_EQ(shown(), QColor(Qt::blue));
    window->timerImageTimer();
    EXPECT_EQ(shown(), QColor(Qt::red));
    window->playback.SetPromoShown(false);
    // A tick that finds the promo screen down stops the timer and returns to the first picture,
    // instead of showing another.
    window->timerImageTimer();
    EXPECT_FALSE(window->timerImage->isActive());
    EXPECT_EQ(window->indeximage, 0);
}

TEST(SongEnd, TheNextSongStartsOneSecondBeforeTheEndOfWholeSeconds)
{
    // With 180.0 the maximum is 180 and the end begins at 179.0, not at 178.9. With 245.6 the
    // maximum is cut to 245, and the change falls between 243.3 and 243.5. A length of 0, or one
    // below a second, does not count as ending at the positions given.
    const struct {
        double duration;
        double position;
        bool ending;
    } cases[] = {
        {180.0, 178.9, false}, {180.0, 179.0, true}, {245.6, 243.3, false}, {245.6, 243.5, true},
        {0.0, 10.0, false},    {0.9, 0.8, false},    {3.0, 1.9, false},     {3.0, 2.0, true},
    };
    for (const auto& c : cases) {
        const int maximum = ProgressMaximum(c.duration);
        EXPECT_EQ(SongIsEnding(ProgressPosition(c.duration, maximum, c.position), maximum),
                  c.ending)
            << c.duration << " " << c.position;
    }
    EXPECT_EQ(ProgressMaximum(245.6), 245);
    EXPECT_EQ(ProgressPosition(245.6, 245, 100.0), 100);
}
