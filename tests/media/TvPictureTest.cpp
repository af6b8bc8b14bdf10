// The TV picture on an X server of the test's own (Qt's xcb platform), as a guest sees it: the
// screen's pixels read back from the server, whoever drew them (mpv's own window or Qt).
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

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace {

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

int main(int argc, char** argv)
{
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
