// The TV picture on an X server of the test's own (Qt's xcb platform), as a guest sees it: the
// screen's pixels read back from the server, whoever drew them (mpv's own window or Qt).
//
// Run with TV_PICTURE_OUTPUT=gpu, the TvPictureTest cases see mpv's GPU output on Mesa's software
// GL renderer: a render node is shown to the player in a folder of the test's own, and the test
// switch lets mpv take a software renderer. Otherwise they see X11 images, as on a PC without a
// GPU. VideoOutputFallback has the GPU output fail on purpose, whichever the run.
#include "platform/MediaPlayer.h"
#include "platform/RunningTextMovie.h"
#include "support/MediaFixtures.h"
#include "support/PrivateDisplay.h"
#include "support/PrivateMariaDb.h"
#include "support/TestPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The output the TvPictureTest cases expect mpv to draw with.
QString expectedOutput = QStringLiteral("x11");

// A folder standing in for the PC's /dev with a render node in it, for the player's device
// check: mpv itself never looks there.
class RenderNodeFolder {
public:
    RenderNodeFolder()
    {
        QDir(folder_.path()).mkpath(QStringLiteral("dri"));
        QFile node(folder_.filePath(QStringLiteral("dri/renderD128")));
        ok_ = node.open(QIODevice::WriteOnly);
    }
    bool Ok() const { return ok_ && folder_.isValid(); }
    QString Path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    bool ok_ = false;
};

// An environment variable set for a while, as it was afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value)
        : name_(name)
    {
        if (const char* before = std::getenv(name))
            before_ = before;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (before_)
            setenv(name_, before_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Both displays of a room side by side.
const char* const kScreen = "2304x1068x24";

// An X server of the test's own; DISPLAY points at it while it runs.
class OwnXServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        server_ = std::make_unique<PrivateDisplay>(kScreen);
        ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server_->Name().c_str(), 1);
    }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<PrivateDisplay> server_;
};

// What the screen shows in an area, read on a connection of its own: callable from any thread,
// also while the window thread is busy.
QImage ScreenArea(QRect area)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return QImage();
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(),
                             unsigned(area.width()), unsigned(area.height()), AllPlanes, ZPixmap);
    QImage picture;
    if (shot && shot->bits_per_pixel == 32)
        picture = QImage(reinterpret_cast<const uchar*>(shot->data), shot->width, shot->height,
                         shot->bytes_per_line, QImage::Format_RGB32)
                      .copy();
    if (shot)
        XDestroyImage(shot);
    XCloseDisplay(display);
    return picture;
}

// Reads the screen's area on a thread of its own, `firstMs` from now and `gapMs` after that,
// into shots, while the caller's thread is busy; then runs `after` (if any) on that thread.
std::thread ReadScreenTwice(QRect area, int firstMs, int gapMs, QImage (&shots)[2],
                            std::function<void()> after = {})
{
    return std::thread([=, &shots] {
        QThread::msleep(unsigned(firstMs));
        shots[0] = ScreenArea(area);
        QThread::msleep(unsigned(gapMs));
        shots[1] = ScreenArea(area);
        if (after)
            after();
    });
}

// Share of the pixels that differ between two pictures of the same size by more than a little
// in any colour.
double ChangedShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++changed;
        }
    return double(changed) / (double(a.width()) * a.height());
}

// Pixels that are nearly white: the running text.
int WhitePixels(const QImage& picture)
{
    int white = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            white += qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220;
        }
    return white;
}

bool Near(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 16 &&
           std::abs(qGreen(pixel) - colour.green()) <= 16 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 16;
}

// A song made by ffmpeg from the video source and a tone: `codecs` are its codec options.
// Empty when ffmpeg fails.
QString MakeSong(const QString& path, const QString& video, const QStringList& codecs,
                 int seconds = 4)
{
    return RunFfmpeg(
        path,
        QStringList{
            "-f", "lavfi", "-i", video, "-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)} +
            codecs);
}

// An MPEG-2 program stream whose frames are flagged interlaced (top field first), as DVD-era
// songs are.
QString MakeInterlacedSong(const QString& path)
{
    return MakeSong(
        path, QStringLiteral("testsrc=size=720x576:rate=25:duration=4"),
        {"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-c:a", "mp2", "-f", "mpeg"});
}

const QColor kSongGreen(0, 160, 0);

// A song whose picture is one colour, kSongGreen, all through.
QString MakeGreenSong(const QString& path)
{
    return MakeSong(path, QStringLiteral("color=c=0x00a000:size=320x240:rate=25:duration=30"),
                    {"-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2", "-f", "mpeg"}, 30);
}

class TvPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        songs = new QTemporaryDir;
        song = MakeKaraokeVideo(songs->filePath(QStringLiteral("song.mkv")), 30.0);
    }
    static void TearDownTestSuite()
    {
        delete songs;
        songs = nullptr;
    }

    // The window's TV area on the screen.
    QRect TvArea() const { return QRect(window->wmp->mapToGlobal(QPoint()), window->wmp->size()); }

    void Play(const QString& file)
    {
        window->wmp->setURL(file);
        window->wmp->controls.play();
        ASSERT_TRUE(WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Playing; }));
        WaitUntil([] { return false; }, 700); // past the first frames
    }

    static QTemporaryDir* songs;
    static QString song;
    TestPlayer player;
    std::unique_ptr<Tfplayer>& window = player.window;
};

QTemporaryDir* TvPictureTest::songs = nullptr;
QString TvPictureTest::song;

} // namespace

TEST_F(TvPictureTest, TheSongMovesInTheTvAreaAlsoWhileTheWindowThreadIsBusy)
{
    ASSERT_EQ(window->wmp->videoPath(), MediaPlayer::VideoPath::Native);
    window->show();
    window->pnlpromo->hide();
    Play(song);
    EXPECT_EQ(window->wmp->mpvProperty("current-vo"), expectedOutput);
    const QRect area = TvArea();
    EXPECT_EQ(area, QRect(1280, 0, 1024, 768));
    const QImage first = ScreenArea(area);
    WaitUntil([] { return false; }, 400);
    EXPECT_GT(ChangedShare(first, ScreenArea(area)), 0.001) << "the picture stands still";

    // The window thread waits a second; the screen is read meanwhile on a thread of its own.
    QImage during[2];
    std::thread reader = ReadScreenTwice(area, 200, 500, during);
    QThread::msleep(1000);
    reader.join();
    EXPECT_GT(ChangedShare(during[0], during[1]), 0.001)
        << "the picture waited for the window thread";
}

TEST_F(TvPictureTest, TheSongMovesWhileASearchWaitsForAStoppedDatabase)
{
    PrivateMariaDb database;
    ASSERT_TRUE(database.Running());
    player.module->ServerLaguHost = database.Host();
    player.module->AdoConn.Close();
    window->show();
    window->pnlpromo->hide();
    Play(song);
    const QRect area = TvArea();

    // The server stops answering (SIGSTOP) while a guest searches: the search waits on a thread
    // of its own and the window goes on; the screen is read meanwhile on a thread of its own.
    database.Freeze();
    QImage during[2];
    // The search ends once both are read rather than at its time-out.
    std::thread reader = ReadScreenTwice(area, 1000, 1000, during, [&] { database.Thaw(); });
    QElapsedTimer clock;
    clock.start();
    window->edtcari->setText(QStringLiteral("LAGU"));
    window->CurrentSearch();
    const qint64 waited = clock.elapsed();
    EXPECT_TRUE(window->songSearch.Waiting());
    reader.join();
    EXPECT_LT(waited, 1000) << "the window waited for the stopped server";
    EXPECT_GT(ChangedShare(during[0], during[1]), 0.001) << "the picture waited for the search";
}

TEST_F(TvPictureTest, ThePromoPanelCoversTheVideo)
{
    window->show();
    window->pnlpromo->hide();
    Play(song);
    window->pnlpromo->show();
    WaitUntil([] { return false; }, 500);
    const QImage promo = window->pnlpromo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = ScreenArea(TvArea());
    EXPECT_LT(ChangedShare(shown, promo), 0.01) << "the video shows through the promo panel";
    WaitUntil([] { return false; }, 400);
    EXPECT_LT(ChangedShare(shown, ScreenArea(TvArea())), 0.001);

    // Without the panel the video is seen again.
    window->pnlpromo->hide();
    WaitUntil([] { return false; }, 500);
    EXPECT_GT(ChangedShare(ScreenArea(TvArea()), promo), 0.2);
}

TEST_F(TvPictureTest, TheRunningTextIsDrawnOverTheVideoWithTheVideoSeenAroundIt)
{
    const QString green = MakeGreenSong(songs->filePath(QStringLiteral("green.mpg")));
    ASSERT_FALSE(green.isEmpty());
    window->show();
    window->pnlpromo->hide();
    Play(green);
    // The band's picture: dark blue on its left half, nothing on its right half, where the
    // video must be seen, and the running text over it.
    QImage picture(window->panel->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(0, 0, picture.width() / 2, picture.height(), QColor(0, 0, 128));
    window->imgrunning->setPixmap(QPixmap::fromImage(picture));
    window->panel->show();
    window->runningtext->SetVariable(QLatin1String(RunningTextMovie::TextVariable), QString());
    WaitUntil([] { return false; }, 500);
    const QRect band(window->panel->mapToGlobal(QPoint()), window->panel->size());
    const QRect text(window->runningtext->mapToGlobal(QPoint()), window->runningtext->size());
    const QRect textOverVideo = text.intersected(band.adjusted(band.width() / 2, 0, 0, 0));
    const QImage empty = ScreenArea(band);
    ASSERT_FALSE(empty.isNull());
    EXPECT_TRUE(Near(empty.pixel(300, 4), QColor(0, 0, 128))) << std::hex << empty.pixel(300, 4);
    EXPECT_TRUE(Near(empty.pixel(700, 4), kSongGreen)) << std::hex << empty.pixel(700, 4);
    EXPECT_EQ(WhitePixels(ScreenArea(text)), 0);

    // The text enters from the right, over the video.
    window->runningtext->SetVariable(QLatin1String(RunningTextMovie::TextVariable),
                                     QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    WaitUntil([] { return false; }, 2500);
    const QImage overVideo = ScreenArea(textOverVideo);
    EXPECT_GT(WhitePixels(overVideo), 200) << "the running text cannot be seen";
    // Between and around the letters the video is seen, not a background.
    int videoPixels = 0;
    for (int y = 0; y < overVideo.height(); ++y)
        for (int x = 0; x < overVideo.width(); ++x)
            videoPixels += Near(overVideo.pixel(x, y), kSongGreen);
    EXPECT_GT(videoPixels, overVideo.width() * overVideo.height() / 3);
    EXPECT_TRUE(Near(ScreenArea(band).pixel(300, 4), QColor(0, 0, 128)));

    // A new band picture shows while the text runs on, within a fraction of a second.
    QPainter(&picture).fillRect(0, 0, picture.width() / 2, picture.height(), QColor(128, 0, 0));
    window->imgrunning->setPixmap(QPixmap::fromImage(picture));
    WaitUntil([] { return false; }, 700);
    const QImage repainted = ScreenArea(band);
    EXPECT_TRUE(Near(repainted.pixel(300, 4), QColor(128, 0, 0)))
        << std::hex << repainted.pixel(300, 4);
    EXPECT_GT(WhitePixels(ScreenArea(textOverVideo)), 200) << "the running text stopped showing";

    // Hidden, the band leaves the video whole again.
    window->panel->hide();
    WaitUntil([] { return false; }, 500);
    const QImage hidden = ScreenArea(band);
    EXPECT_TRUE(Near(hidden.pixel(300, 4), kSongGreen)) << std::hex << hidden.pixel(300, 4);
    EXPECT_EQ(WhitePixels(hidden), 0);
}

TEST_F(TvPictureTest, OnlyFramesFlaggedInterlacedAreDeinterlaced)
{
    const QString interlaced = MakeInterlacedSong(songs->filePath(QStringLiteral("dvd.mpg")));
    const QString progressive =
        MakeKaraokeVideo(songs->filePath(QStringLiteral("progressive.mpg")), 4.0);
    ASSERT_FALSE(interlaced.isEmpty());
    window->show();
    window->pnlpromo->hide();
    MediaPlayer& tv = *window->wmp;

    Play(interlaced);
    EXPECT_TRUE(WaitUntil([&] { return tv.mpvProperty("deinterlace") == "yes"; }, 3000));
    // The frames shown are the deinterlacer's.
    EXPECT_TRUE(
        WaitUntil([&] { return tv.mpvProperty("video-frame-info/interlaced") == "no"; }, 3000));

    Play(progressive);
    EXPECT_EQ(tv.mpvProperty("video-frame-info/interlaced"), "no");
    EXPECT_EQ(tv.mpvProperty("deinterlace"), "no");
}

TEST_F(TvPictureTest, ClosingTheWindowWhileASongPlaysIsClean)
{
    window->show();
    window->pnlpromo->hide();
    Play(song);
    const QRect area = TvArea();
    window->close();
    WaitUntil([] { return false; }, 300);
    window.reset();
    WaitUntil([] { return false; }, 300);
    // The window and mpv's within it are gone from the screen: the TV area shows the root
    // window alone, which stands still.
    const QImage gone = ScreenArea(area);
    ASSERT_FALSE(gone.isNull()) << "the display went with the window";
    WaitUntil([] { return false; }, 300);
    EXPECT_LT(ChangedShare(gone, ScreenArea(area)), 0.0001);
}

// The media player as a window of its own (a diagnostic or a test makes one so): its end takes
// mpv's window and the native one around it, in that order.
TEST_F(TvPictureTest, AMediaPlayerThatIsAWindowOfItsOwnEndsCleanly)
{
    auto tv = std::make_unique<MediaPlayer>(nullptr, QStringLiteral("null"));
    ASSERT_EQ(tv->videoPath(), MediaPlayer::VideoPath::Native);
    tv->resize(320, 240);
    tv->show();
    tv->setURL(song);
    tv->controls.play();
    ASSERT_TRUE(WaitUntil([&] { return tv->playState() == MediaPlayer::Playing; }));
    WaitUntil([] { return false; }, 300);
    tv.reset();
    WaitUntil([] { return false; }, 300);

    // The program goes on with a new player.
    window->show();
    window->pnlpromo->hide();
    Play(song);
    const QImage first = ScreenArea(TvArea());
    WaitUntil([] { return false; }, 400);
    EXPECT_GT(ChangedShare(first, ScreenArea(TvArea())), 0.001);
}

// The GPU output fails on purpose: a render node is shown to the player, and mpv refuses the
// only GL there is, Mesa's software renderer (the test switch that would let it is off).
class VideoOutputFallback : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        songs = new QTemporaryDir;
        for (int i = 0; i < 3; ++i)
            songList.append(MakeKaraokeVideo(songs->filePath(QStringLiteral("song%1.mkv").arg(i)),
                                             20.0, 440 + 100 * i));
    }
    static void TearDownTestSuite()
    {
        delete songs;
        songs = nullptr;
        songList.clear();
    }

    void SetUp() override { ASSERT_TRUE(devices.Ok()); }

    void MakePlayer(const QString& linuxLines = QString())
    {
        player = std::make_unique<TestPlayer>(QString(), QString(), QByteArray(),
                                              QStringLiteral("null"), linuxLines);
        window().show();
        window().pnlpromo->hide();
    }
    Tfplayer& window() { return *player->window; }
    QRect TvArea() { return QRect(window().wmp->mapToGlobal(QPoint()), window().wmp->size()); }

    // Plays the file until mpv really plays and its pictures had time to reach the screen.
    void Play(const QString& file)
    {
        window().wmp->controls.stop();
        window().wmp->setURL(file);
        window().wmp->controls.play();
        ASSERT_TRUE(WaitUntil([&] { return window().wmp->playState() == MediaPlayer::Playing; }));
        WaitUntil([] { return false; }, 1000);
    }

    // The TV area shows the song: a picture that is not black and moves.
    void ExpectTheSongOnTheTv(const char* when)
    {
        SCOPED_TRACE(when);
        const QImage first = ScreenArea(TvArea());
        ASSERT_FALSE(first.isNull());
        WaitUntil([] { return false; }, 400);
        const QImage second = ScreenArea(TvArea());
        QImage black(second.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        EXPECT_GT(ChangedShare(second, black), 0.5) << "the TV is black";
        EXPECT_GT(ChangedShare(first, second), 0.001) << "the picture stands still";
    }

    QStringList LinesWith(const QString& text) { return window().MemLog.Lines().filter(text); }

    static QTemporaryDir* songs;
    static QStringList songList;
    RenderNodeFolder devices;
    ScopedVariable deviceFolder{"ROOMPLAYER_TEST_DEVICES", qPrintable(devices.Path())};
    ScopedVariable softwareGl{"ROOMPLAYER_TEST_SOFTWARE_GL", nullptr};
    std::unique_ptr<TestPlayer> player;
};

QTemporaryDir* VideoOutputFallback::songs = nullptr;
QStringList VideoOutputFallback::songList;

TEST_F(VideoOutputFallback, AGpuOutputThatCannotStartLeavesEverySongOnX11Images)
{
    MakePlayer();
    for (int i = 0; i < 3; ++i) {
        Play(songList[i]);
        EXPECT_EQ(window().wmp->mpvProperty("current-vo"), QStringLiteral("x11"));
        ExpectTheSongOnTheTv(qPrintable(QStringLiteral("song %1").arg(i + 1)));
    }
    EXPECT_EQ(window().wmp->videoPath(), MediaPlayer::VideoPath::Native);
    // Said once, with mpv's reason.
    const QStringList said = LinesWith(QStringLiteral("GPU output cannot start"));
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("(mpv: ")));
    EXPECT_FALSE(said.first().contains(QStringLiteral("no reason given")))
        << said.first().toStdString();
}

TEST_F(VideoOutputFallback, AVideoWithoutAnyOutputGoesOnThroughTheWindow)
{
    // The GPU output alone, which cannot start: mpv would play the sound with a black TV.
    MakePlayer(QStringLiteral("VideoOutput=gpu\r\n"));
    std::vector<int> states;
    QObject::connect(window().wmp, &MediaPlayer::PlayStateChange,
                     [&](int state) { states.push_back(state); });
    Play(songList[0]);
    EXPECT_TRUE(WaitUntil(
        [&] { return window().wmp->videoPath() == MediaPlayer::VideoPath::Software; }, 5000));
    WaitUntil([] { return false; }, 1000);
    // The room saw one song that plays on: no stop, no second start.
    EXPECT_EQ(states, std::vector<int>{MediaPlayer::Playing});
    EXPECT_GT(window().wmp->controls.currentPosition(), 1.5);
    ExpectTheSongOnTheTv("the song whose video found no output");

    // The running-text band and the promo panel show over the video as before.
    QPixmap blue(window().panel->size());
    blue.fill(QColor(0, 0, 128));
    window().imgrunning->setPixmap(blue);
    window().panel->show();
    WaitUntil([] { return false; }, 500);
    const QRect band(window().panel->mapToGlobal(QPoint()), window().panel->size());
    EXPECT_TRUE(Near(ScreenArea(band).pixel(300, 4), QColor(0, 0, 128)));
    window().panel->hide();
    window().pnlpromo->show();
    WaitUntil([] { return false; }, 500);
    const QImage promo = window().pnlpromo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(ChangedShare(ScreenArea(TvArea()), promo), 0.01);
    window().pnlpromo->hide();

    Play(songList[1]);
    ExpectTheSongOnTheTv("the next song");
    const QStringList said = LinesWith(QStringLiteral("found no output"));
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("(mpv: ")));
}

int main(int argc, char** argv)
{
    // Mesa's GL driver is unloaded when the last GL of mpv ends; what it keeps for the life of
    // the process would then look lost to the leak check (its pointers went with it): it stays.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    // The GPU output on Mesa's software renderer, for the TvPictureTest cases.
    std::unique_ptr<RenderNodeFolder> renderNode;
    if (qEnvironmentVariable("TV_PICTURE_OUTPUT") == QLatin1String("gpu")) {
        renderNode = std::make_unique<RenderNodeFolder>();
        setenv("ROOMPLAYER_TEST_DEVICES", qPrintable(renderNode->Path()), 1);
        setenv("ROOMPLAYER_TEST_SOFTWARE_GL", "1", 1);
        expectedOutput = QStringLiteral("gpu");
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OwnXServer);
    // The display is the test's own: Qt draws on it as on a room PC's.
    unsetenv("QT_QPA_PLATFORM");
    // Qt opens the display when the application is made, after the environment's set-up.
    struct Application : ::testing::Environment {
        void SetUp() override
        {
            static int count = 1;
            static char name[] = "tv_picture_tests";
            static char* arguments[] = {name, nullptr};
            application = std::make_unique<QApplication>(count, arguments);
        }
        void TearDown() override { application.reset(); }
        std::unique_ptr<QApplication> application;
    };
    ::testing::AddGlobalTestEnvironment(new Application);
    return RUN_ALL_TESTS();
}
