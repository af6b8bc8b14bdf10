// The media player control with real media made by ffmpeg, mpv's null audio output and its
// software video output on the offscreen platform.
#include "platform/MediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/TestPlayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Drives the media player control with real files and judges it from two sides: what the control
// reports through its signal and getters, and what mpv says of itself through its properties. The
// files are made once for the suite, while each fixture test gets a fresh player with empty
// records. Opening and starting take effect later, so tests set a URL, ask for play and wait for a
// condition. Where nothing must happen there is no condition to wait for, so they let a fixed time
// pass and then check that nothing changed.
void RunEventsFor(int milliseconds)
{
    // The condition never holds, so the wait lasts its full time-out, and its result is of no
    // interest.
    WaitUntil([] { return false; }, milliseconds);
}

int ThreadCount()
{
    // Linux keeps one directory here for each thread of the process, so their number is the thread
    // count.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

bool HasColour(const QImage& image, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside it, hence <=: a 4 pixel wide
    // area at x = 0 covers 0 to 3. The mask drops alpha, as opaque black reads 0xff000000.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0)
                return true;
    return false;
}

// A pointer, so that the directory and its files go when the suite ends and not at program exit.
QTemporaryDir* media = nullptr;
QString song;   // MPEG-2 program stream, 8 s, two audio streams
QString short_; // Matroska, 1.5 s
QString single; // MPEG-2 program stream, 3 s, one audio stream

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        song = MakeKaraokeVideo(media->filePath(QStringLiteral("song.mpg")), 8.0);
        short_ = MakeKaraokeVideo(media->filePath(QStringLiteral("short.mkv")), 1.5, 300, 600);
        // A second tone of 0 gives the file one audio stream only.
        single = MakeKaraokeVideo(media->filePath(QStringLiteral("single.mpg")), 3.0, 440, 0);
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works on a file that
        // was not made.
        ASSERT_FALSE(song.isEmpty());
        ASSERT_FALSE(short_.isEmpty());
        ASSERT_FALSE(single.isEmpty());
        player = std::make_unique<MediaPlayer>(nullptr, QStringLiteral("null"));
        player->resize(1024, 768);
        player->show();
        // Without a context object the lambda runs directly in the thread that emits, which is
        // what makes the thread check meaningful. The flag stays false after one report from a
        // wrong thread.
        QObject::connect(player.get(), &MediaPlayer::PlayStateChange, [this](int state) {
            states.push_back(state);
            onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
        });
    }

    // Opens the file and plays it until mpv really plays.
    void Play(const QString& file)
    {
        player->setURL(file);
        player->controls.play();
        ASSERT_TRUE(WaitUntil([&] { return player->playState() == MediaPlayer::Playing; }));
    }
    // The position by mpv's own clock; the control's getter may still return a value just written
    // to it.
    double MpvPosition() const { return player->mpvProperty("time-pos").toDouble(); }

    std::unique_ptr<MediaPlayer> player;
    // Every state reported, in order: 1 is stopped, 2 paused, 3 playing.
    std::vector<int> states;
    bool onWindowThread = true;
};

TEST_F(MediaPlayerTest, OpensWithoutPlayingThenReportsEachStateOnceOnTheWindowThread)
{
    player->setURL(song);
    ASSERT_TRUE(WaitUntil([&] { return player->currentMedia.duration() > 0; }));
    // Time for an unwanted start to show itself after the file has opened.
    RunEventsFor(300);
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);
    EXPECT_LT(player->controls.currentPosition(), 0.1); // at the first frame
    EXPECT_TRUE(states.empty());
    EXPECT_NEAR(player->currentMedia.duration(), 8.0, 0.3);

    player->controls.play();
    ASSERT_TRUE(WaitUntil([&] { return player->controls.currentPosition() > 0.3; }));
    EXPECT_EQ(states, (std::vector<int>{3}));
    EXPECT_LT(player->controls.currentPosition(), 5.0);

    player->controls.pause();
    player->controls.pause();
    // No events run since the two pause() calls, so the state must be reported before pause()
    // returns, and the second call must add nothing.
    EXPECT_EQ(states, (std::vector<int>{3, 2}));
    player->controls.play();
    ASSERT_TRUE(WaitUntil([&] { return player->playState() == MediaPlayer::Playing; }));
    player->controls.stop();
    RunEventsFor(300);
    EXPECT_EQ(states, (std::vector<int>{3, 2, 3, 1}));
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(player->controls.currentPosition(), 0.0);
    EXPECT_EQ(player->controls.currentPositionString(), QStringLiteral("00:00"));
    // Stopping drops the length with the open file but keeps the URL, so that play() can start it
    // again.
    EXPECT_EQ(player->currentMedia.duration(), 0.0);
    EXPECT_EQ(player->URL(), song);
}

TEST_F(MediaPlayerTest, ANewURLReplacesThePlayingFileAndTheEndStopsIt)
{
    Play(song);
    player->setURL(short_);
    // Checked with no wait: setURL() itself must report the stop.
    EXPECT_EQ(states, (std::vector<int>{3, 1})); // the replaced file no longer plays
    ASSERT_TRUE(WaitUntil([&] { return player->currentMedia.duration() > 0; }));
    EXPECT_NEAR(player->currentMedia.duration(), 1.5, 0.2);
    EXPECT_EQ(player->playState(), MediaPlayer::Stopped);

    player->controls.play();
    // Nobody calls stop() here, so the fourth state can only come from the file reaching its end.
    ASSERT_TRUE(WaitUntil([&] { return states.size() == 4; }));
    EXPECT_EQ(states, (std::vector<int>{3, 1, 3, 1}));
    EXPECT_EQ(player->controls.currentPositionString(), QStringLiteral("00:00"));

    // Playing again after the end starts the file from its beginning.
    player->controls.play();
    ASSERT_TRUE(WaitUntil([&] { return player->playState() == MediaPlayer::Playing; }));
    EXPECT_LT(player->controls.currentPosition(), 1.0);
    EXPECT_TRUE(onWindowThread);
}

TEST_F(MediaPlayerTest, AFileThatDoesNotOpenNeverPlaysAndLeavesThePlayerUsable)
{
    const QString broken = media->filePath(QStringLiteral("broken.mpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    // The first file exists but holds no media, the second was never created. One player takes
    // both, and its states are not cleared in between.
    for (const QString& url : {broken, media->filePath(QStringLiteral("missing.mpg"))}) {
        player->setURL(url);
        player->controls.play();
        RunEventsFor(500);
        EXPECT_TRUE(states.empty()) << url.toStdString();
        EXPECT_EQ(player->currentMedia.duration(), 0.0);
        EXPECT_EQ(player->controls.currentPositionString(), QStringLiteral("00:00"));
    }
    Play(short_);
    EXPECT_EQ(states, (std::vector<int>{3}));
}

TEST_F(MediaPlayerTest, AudioStreamIndexNIsTheFilesNthAudioStream)
{
    const auto index = [&] { return player->controls.currentAudioLanguageIndex(); };

    // Chosen before the file is open: applied once it is.
    player->setURL(song);
    player->controls.setCurrentAudioLanguageIndex(1);
    player->controls.play();
    ASSERT_TRUE(WaitUntil([&] { return player->playState() == MediaPlayer::Playing; }));
    EXPECT_EQ(index(), 1);

    // The rows build on each other: after 1 is chosen, 7 and -1 must both leave it at 1.
    const struct {
        int index;
        int reported;
    } cases[] = {{0, 0}, {1, 1}, {7, 1} /* no such stream: unchanged */, {-1, 1}};
    for (const auto& c : cases) {
        player->controls.setCurrentAudioLanguageIndex(c.index);
        EXPECT_EQ(index(), c.reported) << c.index;
    }

    // From another thread, as a short-lived worker does it.
    std::thread([&] { player->controls.setCurrentAudioLanguageIndex(0); }).join();
    // The change may take effect only after the worker has ended, so it is waited for.
    EXPECT_TRUE(WaitUntil([&] { return index() == 0; }));

    // The next file opens on its own first stream again.
    player->controls.setCurrentAudioLanguageIndex(1);
    Play(short_);
    // This file has a second stream too, so 0 shows that the earlier choice of 1 was forgotten.
    EXPECT_EQ(index(), 0);

    // A file with one audio stream plays it as mpv's audio track 1, whatever is asked.
    Play(single);
    // mpv numbers its tracks from 1, the control's index starts at 0.
    EXPECT_EQ(player->mpvProperty("current-tracks/audio/id"), QStringLiteral("1"));
    player->controls.setCurrentAudioLanguageIndex(1);
    RunEventsFor(200);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(player->mpvProperty("current-tracks/audio/id"), QStringLiteral("1"));
}

TEST_F(MediaPlayerTest, PositionWrittenOnAnMpegProgramStreamLandsPrecisely)
{
    Play(song);
    // Paused, so that the position moves only by seeking and can be compared closely.
    player->controls.pause();
    player->controls.setCurrentPosition(3.0);
    EXPECT_EQ(player->controls.currentPosition(), 3.0); // read back at once, as written
    EXPECT_EQ(player->controls.currentPositionString(), QStringLiteral("00:03"));
    // A coarse wait for the seek to end; the close check follows once the position has settled,
    // and names the value if it is off.
    ASSERT_TRUE(WaitUntil([&] {
        return player->mpvProperty("seeking") == QStringLiteral("no") &&
               std::abs(MpvPosition() - 3.0) < 0.5;
    }));
    RunEventsFor(200);
    EXPECT_NEAR(MpvPosition(), 3.0, 0.1);
    EXPECT_NEAR(player->controls.currentPosition(), 3.0, 0.1);

    player->controls.setCurrentPosition(6.5);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(MpvPosition() - 6.5) < 0.5; }));
    RunEventsFor(200);
    EXPECT_NEAR(MpvPosition(), 6.5, 0.1);
    EXPECT_EQ(player->controls.currentPositionString(), QStringLiteral("00:06"));
    EXPECT_EQ(player->playState(), MediaPlayer::Paused);
}

TEST(MediaPlayerPositionText, IsMinutesAndSecondsWithTwoDigitsAtLeast)
{
    // Seconds are cut, not rounded, and minutes never turn into hours: 3725.5 is 62 * 60 + 5.5, so
    // "62:05". Negative positions read as zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},    {0.99, "00:00"},   {59.9, "00:59"},  {61, "01:01"},
                 {3599, "59:59"}, {3725.5, "62:05"}, {6000, "100:00"}, {-3, "00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaPlayer::PositionText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST_F(MediaPlayerTest, VideoFillsTheWholeAreaAndGoesBlackWhenStopped)
{
    // A wide area: the 4:3 picture is stretched, not boxed.
    player->resize(800, 200);
    Play(song);
    // Boxed at 4:3, a picture 200 high would be about 267 wide and cover x from 267 to 533,
    // leaving both strips black.
    const QRect leftEdge(0, 0, 4, 200), rightEdge(796, 0, 4, 200);
    ASSERT_TRUE(WaitUntil([&] {
        const QImage frame = player->grab().toImage();
        return HasColour(frame, leftEdge) && HasColour(frame, rightEdge);
    }));

    player->controls.stop();
    EXPECT_TRUE(WaitUntil([&] { return !HasColour(player->grab().toImage(), player->rect()); }));
}

TEST_F(MediaPlayerTest, VolumeAndMuteReachMpv)
{
    EXPECT_EQ(player->settings.volume(), 50);
    const struct {
        int set;
        int stored;
    } cases[] = {{0, 0}, {37, 37}, {100, 100}, {150, 100}, {-5, 0}};
    // Values outside 0 to 100 go to the nearer end. mpv is read with no wait, so the setter must
    // have reached it on return.
    for (const auto& c : cases) {
        player->settings.setVolume(c.set);
        EXPECT_EQ(player->settings.volume(), c.stored) << c.set;
        EXPECT_EQ(player->mpvProperty("volume").toDouble(), c.stored) << c.set;
    }
    player->settings.setMute(true);
    EXPECT_TRUE(player->settings.mute());
    EXPECT_EQ(player->mpvProperty("mute"), QStringLiteral("yes"));
    player->settings.setMute(false);
    EXPECT_EQ(player->mpvProperty("mute"), QStringLiteral("no"));
}

TEST_F(MediaPlayerTest, DestructionLeavesNoThreadBehind)
{
    Play(song);
    // One player has come and gone before the count, so threads that a library starts once and
    // keeps are already in it.
    player.reset();
    const int before = ThreadCount();
    {
        MediaPlayer other(nullptr, QStringLiteral("null"));
        other.setURL(song);
        other.controls.play();
        ASSERT_TRUE(WaitUntil([&] { return other.playState() == MediaPlayer::Playing; }));
        // Shows that the count notices a player's threads; without this the last check would prove
        // little.
        EXPECT_GT(ThreadCount(), before);
    }
    // Counted right after the destructor, which therefore has to wait for its threads to end.
    EXPECT_EQ(ThreadCount(), before);
}

} // namespace
