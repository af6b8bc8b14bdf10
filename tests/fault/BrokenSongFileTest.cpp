// Song files that cannot be played to their end, in a running room: no crash, and the room goes
// on with the next entry of its queue, or the promo screen when there is none; after two songs in
// a row that do not start at all it stops on the promo screen and keeps the rest of the queue. A
// file on no drive, or one that ends within a second, does not start either; a song that a
// controller chose and that does not start leaves the room on the promo screen.
#include "fault/RunningRoom.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "player/TTimerThread_wmp.h"
#include "player/Tfplayer.h"
#include "support/MediaFixtures.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window as active room 21, its songs on drive C.
void ShowActiveRoom(Tfplayer& window)
{
    window.Sys_Room->setText(QStringLiteral("PLAY 21"));
    window.Sys_Status->setCurrentIndex(1);
    window.Shared = {QStringLiteral("C")};
    window.show();
}

// The songs of the room's queue, head first, as the playlist view shows them once listed.
QStringList ListedQueue(Tfplayer& window)
{
    bool listed = false;
    window.PlaylistView([&](const QueueListing&) { listed = true; });
    EXPECT_TRUE(WaitUntil([&] { return listed; }));
    QStringList queue;
    for (int row = 0; row < window.lvPlaylist->count(); ++row)
        queue.append(window.lvPlaylist->Hint(row));
    return queue;
}

} // namespace

TEST(BrokenSongFile, TheRoomGoesOnWithTheNextSongOrThePromoScreen)
{
    // Song 9001 is TEST\one.mkv, the damaged file; song 9003 is TEST\three.mkv, a sound one.
    QTemporaryDir drives;
    const QString folder = drives.path() + QStringLiteral("/C/TEST/");
    MakeKaraokeVideo(folder + QStringLiteral("three.mkv"), 3.0);
    const QByteArray whole = Contents(MakeKaraokeVideo(folder + QStringLiteral("one.mkv"), 3.0));
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray text = "Lagu Satu\nnot a video, only the song's words\n";

    const struct {
        const char* damage;
        QByteArray content;
        bool unplayable; // logged as such; a cut file plays up to the cut
        const char* queue;
        int next; // 0: the promo screen
    } cases[] = {
        {"cut after a third", whole.left(whole.size() / 3), false, "9001,9003", 9003},
        {"cut inside its header", whole.left(200), true, "9001,9003", 9003},
        {"empty", QByteArray(), true, "9001,9003", 9003},
        {"not a media file", text, true, "9001,9003", 9003},
        {"not a media file, last in the queue", text, true, "9001", 0},
    };
    qsizetype unplayable = 0;
    TestPlayer player(drives.path());
    Tfplayer& window = *player.window;
    ShowActiveRoom(window);
    for (const auto& c : cases) {
        QFile damaged(folder + QStringLiteral("one.mkv"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(c.content);
        damaged.close();
        CallTestProcedure(QStringLiteral("TestQueue(21,'%1')").arg(QLatin1String(c.queue)));

        const qsizetype started = window.MemLog.Lines().filter(QStringLiteral("=>harusnya")).size();
        window.next_lagu();
        // The head's record comes back from the catalogue, and its file is given to the player.
        ASSERT_TRUE(WaitUntil([&] {
            return window.MemLog.Lines().filter(QStringLiteral("=>harusnya")).size() > started;
        })) << c.damage;
        const bool wentOn = WaitUntil(
            [&] {
                return c.next != 0 ? window.playback.Song().onIDLagu == c.next &&
                                         window.wmp->playState() == MediaPlayer::Playing
                                   : window.playback.PromoShown() && window.pnlpromo->isVisible();
            },
            15000);
        EXPECT_TRUE(wentOn) << c.damage << "\n"
                            << window.MemLog.Lines().join(QLatin1Char('\n')).toStdString();
        unplayable += c.unplayable ? 1 : 0;
        EXPECT_EQ(
            window.MemLog.Lines().filter(QStringLiteral("=>WMP Playstate Cannot play")).size(),
            unplayable)
            << c.damage;
        window.play_promo(); // the sound song is not played to its end
    }
    player.window.reset();
    EXPECT_EQ(TTimerThread_wmp::Running(), 0);
}

TEST(BrokenSongFile, TwoSongsInARowThatDoNotStartStopTheRoomAndKeepTheQueue)
{
    // Songs 9001 and 9005 are both TEST\one.mkv, here not a media file; 9003 is a sound song.
    QTemporaryDir drives;
    const QString folder = drives.path() + QStringLiteral("/C/TEST/");
    MakeKaraokeVideo(folder + QStringLiteral("three.mkv"), 3.0);
    QFile broken(folder + QStringLiteral("one.mkv"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("Lagu Satu\nnot a video, only the song's words\n");
    broken.close();

    // In this order: the sound song of the first row starts the count again for the second.
    const struct {
        const char* name;
        const char* queue;
        int failedStarts;
        int plays;        // 0: stopped on the promo screen
        QStringList kept; // the songs left in the queue
    } cases[] = {
        {"one broken, then a good one", "9001,9003", 1, 9003, {}},
        {"three broken in a row, then good ones",
         "9001,9005,9001,9003,9003",
         2,
         0,
         {QStringLiteral("9001"), QStringLiteral("9003"), QStringLiteral("9003")}},
    };
    TestPlayer player(drives.path());
    Tfplayer& window = *player.window;
    ShowActiveRoom(window);
    const auto linesWith = [&](const char* text) {
        return window.MemLog.Lines().filter(QLatin1String(text)).size();
    };
    for (const auto& c : cases) {
        const qsizetype failedBefore = linesWith("=>WMP Playstate Cannot play");
        CallTestProcedure(QStringLiteral("TestQueue(21,'%1')").arg(QLatin1String(c.queue)));
        window.next_lagu();
        const bool settled = WaitUntil(
            [&] {
                return c.plays != 0 ? window.playback.Song().onIDLagu == c.plays &&
                                          window.wmp->playState() == MediaPlayer::Playing
                                    : linesWith("the queue is kept") == 1;
            },
            15000);
        ASSERT_TRUE(settled) << c.name << "\n"
                             << window.MemLog.Lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(linesWith("=>WMP Playstate Cannot play") - failedBefore, c.failedStarts)
            << c.name;
        if (c.plays == 0) {
            EXPECT_TRUE(window.playback.PromoShown() && window.pnlpromo->isVisible()) << c.name;
            EXPECT_EQ(window.playback.Song().onIDLagu, 0) << c.name;
            const QString stop =
                window.MemLog.Lines().filter(QLatin1String("queue is kept")).first();
            EXPECT_TRUE(stop.contains(folder + QStringLiteral("one.mkv"))) << stop.toStdString();
        }
        const QStringList queue = ListedQueue(window);
        EXPECT_EQ(queue, c.kept) << c.name;
    }
    player.window.reset();
    EXPECT_EQ(TTimerThread_wmp::Running(), 0);
}

TEST(BrokenSongFile, ASongThatDoesNotStartMovesOnTheQueueButLeavesAControllersChoiceOnThePromo)
{
    // Songs 9001 and 9005 are TEST\one.mkv, here half a second long; 9004's file is on no drive;
    // 9003 is a sound song.
    RunningRoom room;
    Tfplayer& window = room.window;
    MakeKaraokeVideo(room.drives.path() + QStringLiteral("/C/TEST/one.mkv"), 0.5);

    // In this order: the sound song of the first row starts the count again for the second.
    const struct {
        const char* command;
        const char* queue;
        const char* line; // once in the log
        int plays;        // 0: left on the promo screen
        QStringList kept; // the songs left in the queue
    } cases[] = {
        {"20#",
         "9004,9003",
         "=>Playing From Procedure song 9004 (TEST\\nowhere.mkv) is on none "
         "of the drives C",
         9003,
         {}},
        {"20#",
         "9001,9005,9003",
         "ended within a second of play - the second song in a row that "
         "does not start: the queue is kept",
         0,
         {QStringLiteral("9003")}},
        {"37#9004",
         "9003",
         "=>Playing From Procedure song 9004 (TEST\\nowhere.mkv) is on none of "
         "the drives C",
         0,
         {QStringLiteral("9003")}},
        {"37#9001", "9003", "one.mkv\" ended within a second of play", 0, {QStringLiteral("9003")}},
        {"36#", "9003", "one.mkv\" ended within a second of play", 0, {QStringLiteral("9003")}},
    };
    for (const auto& c : cases) {
        CallTestProcedure(QStringLiteral("TestQueue(21,'%1')").arg(QLatin1String(c.queue)));
        window.play_promo();
        const qsizetype before = window.MemLog.Lines().size();
        const auto lines = [&] { return window.MemLog.Lines().mid(before); };
        EXPECT_FALSE(room.Send(QLatin1String(c.command)).isEmpty()) << c.command;

        const bool settled = WaitUntil(
            [&] {
                return c.plays != 0 ? window.playback.Song().onIDLagu == c.plays &&
                                          window.wmp->playState() == MediaPlayer::Playing
                                    : !lines().filter(QLatin1String(c.line)).isEmpty();
            },
            15000);
        ASSERT_TRUE(settled) << c.command << " " << c.queue << "\n"
                             << lines().join(QLatin1Char('\n')).toStdString();
        WaitUntil([] { return false; }, 700); // the room settles; nothing more starts
        EXPECT_EQ(lines().filter(QLatin1String(c.line)).size(), 1) << c.command << " " << c.queue;
        if (c.plays == 0) {
            EXPECT_TRUE(window.playback.PromoShown() && window.pnlpromo->isVisible()) << c.command;
            EXPECT_EQ(window.playback.Song().onIDLagu, 0) << c.command;
        }
        const QStringList queue = ListedQueue(window);
        EXPECT_EQ(queue, c.kept) << c.command << " " << c.queue;
    }
    CallTestProcedure(QStringLiteral("TestQueue(21,'')"));
}
