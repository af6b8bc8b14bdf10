// Song start and song change in the player window beside libmpv used directly (MpvAnchor), the
// two alternating in each repetition; prints table rows (see BenchRows.h) with the medians and
// writes the song start's parts for the plot.
//
// A song has started once its first frame is painted in the TV area and the player reports it
// playing (mpv plays its sound then); for the anchor, once the frame is drawn and mpv reports
// its core no longer idle. Song start: PlayingFromProcedure(SelectLagu(FIRST)), which holds the
// 100 ms wait before a song starts; the anchor waits the same 100 ms before its loadfile. The
// start's parts (the song's database call, the playlist view's refresh, applying the room
// status) are timed alone, and so is the media control alone (URL and play), on the window's
// control and on one in a window of its own. Song change: the stop and PlayingFromProcedure of
// the next song while the first plays; the anchor stops, waits the same 100 ms and loads the
// next file, so that the old song's teardown falls in the same place on both sides. The
// teardown alone is timed too: from the stop to mpv idle. The songs are single colours (FIRST
// red, SECOND blue), so a frame of the right song is told by its centre.
//
//   song_start_bench PROGRAM_FOLDER FIRST SECOND FIRST_FILE SECOND_FILE RUNS PARTS_FILE
#include "BenchProgram.h"
#include "BenchRows.h"
#include "MpvAnchor.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "player/Tfplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

bool IsRed(int r, int g, int b)
{
    return r > 150 && g < 100 && b < 100;
}

bool IsBlue(int r, int g, int b)
{
    return b > 150 && r < 100 && g < 100;
}

using ColourTest = bool (*)(int, int, int);

// Notes when the TV area first paints a frame that passes the colour test. Each paint is
// checked once it is done (grabbing inside a paint would paint recursively), and the time
// noted is that paint's.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(QWidget* area)
        : area_(area)
    {
        area->installEventFilter(this);
    }
    void Arm(const QElapsedTimer& clock, ColourTest test)
    {
        clock_ = &clock;
        test_ = test;
        paintedAt = -1;
        ++generation_;
    }
    double paintedAt = -1;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || object != area_ || !test_ || busy_)
            return false;
        const double at = double(clock_->nsecsElapsed()) / 1e6;
        QMetaObject::invokeMethod(
            this, [this, at, generation = generation_] { Check(at, generation); },
            Qt::QueuedConnection);
        return false;
    }

private:
    void Check(double at, int generation)
    {
        if (generation != generation_ || !test_ || (paintedAt >= 0 && paintedAt <= at))
            return;
        busy_ = true; // grabbing paints the area once more
        const QImage picture = area_->grab().toImage();
        busy_ = false;
        const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
        if (test_(qRed(centre), qGreen(centre), qBlue(centre)))
            paintedAt = at;
    }

    QWidget* area_;
    const QElapsedTimer* clock_ = nullptr;
    ColourTest test_ = nullptr;
    int generation_ = 0;
    bool busy_ = false;
};

struct Started {
    double frame = -1;   // ms to the first frame painted
    double playing = -1; // ms to the playing notification
    double Both() const { return std::max(frame, playing); }
};

// Runs start() and waits for the frame of the colour and the playing notification.
Started Measure(MediaPlayer& player, FirstFrameWatch& watch, ColourTest colour,
                const std::function<void()>& start)
{
    QElapsedTimer clock;
    Started result;
    const auto connection =
        QObject::connect(&player, &MediaPlayer::PlayStateChange, [&](int state) {
            if (state == MediaPlayer::Playing && result.playing < 0)
                result.playing = double(clock.nsecsElapsed()) / 1e6;
        });
    clock.start();
    watch.Arm(clock, colour);
    start();
    while ((watch.paintedAt < 0 || result.playing < 0) && clock.elapsed() < 10000)
        RunEventsFor(5);
    QObject::disconnect(connection);
    result.frame = watch.paintedAt;
    watch.Arm(clock, nullptr);
    if (result.frame < 0 || result.playing < 0)
        throw std::runtime_error("the song did not start within 10 s");
    return result;
}

double Timed(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The song's database call alone: the database's share of the start.
double DatabaseCall(Tfplayer& window, const QString& call)
{
    QElapsedTimer clock;
    clock.start();
    window.module.Connected();
    window.playback.SongCall().Close();
    window.playback.SongCall().SetCommandText(call);
    window.playback.SongCall().Open();
    window.playback.SongCall().Close();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Stops the player and returns the milliseconds until its mpv is idle (idle-active read every
// millisecond, as for the anchor), the song torn down.
double StopToIdle(MediaPlayer& player)
{
    QElapsedTimer clock;
    clock.start();
    player.controls.stop();
    while (clock.elapsed() < 5000) {
        if (player.mpvProperty("idle-active") == QLatin1String("yes"))
            return double(clock.nsecsElapsed()) / 1e6;
        RunEventsFor(1);
    }
    throw std::runtime_error("the player's mpv was not idle 5 s after the stop");
}

} // namespace

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM_FOLDER FIRST SECOND FIRST_FILE SECOND_FILE RUNS "
                     "PARTS_FILE\n",
                     argv[0]);
        return 2;
    }
    try {
        ProgramWindow program(QString::fromLocal8Bit(argv[1]));
        const Tfmodule& module = program.module;
        Tfplayer& window = program.window;
        window.Shared = {QStringLiteral("L")};
        window.show();
        const QString first = CallText::SelectLagu(std::atoi(argv[2]));
        const QString second = CallText::SelectLagu(std::atoi(argv[3]));
        const QByteArray firstFile = argv[4];
        const QByteArray secondFile = argv[5];
        const int runs = std::max(1, std::atoi(argv[6]));
        RunEventsFor(500);

        FirstFrameWatch watch(window.wmp);
        MediaPlayer loneControl(nullptr, module.AudioOutput);
        loneControl.resize(window.wmp->size());
        loneControl.show();
        FirstFrameWatch loneWatch(&loneControl);
        MpvAnchor anchor(module.AudioOutput.toUtf8(), window.wmp->size());
        const auto anchorRed = [](const uchar* p) { return IsRed(p[2], p[1], p[0]); };
        const auto anchorBlue = [](const uchar* p) { return IsBlue(p[2], p[1], p[0]); };

        constexpr int kWait = 100; // the wait before a song starts, in PlayingFromProcedure
        Samples start, frameOnly, playing, database, playlistView, roomStatus, change, teardown,
            control, lone, anchorStart, anchorChange, anchorTeardown;
        const auto runPlayer = [&] {
            window.wmp->controls.stop();
            RunEventsFor(300);
            database.push_back(DatabaseCall(window, first));
            playlistView.push_back(Timed([&] { window.PlaylistView(); }));
            roomStatus.push_back(Timed([&] { window.FrezeON(); }));
            const Started s =
                Measure(*window.wmp, watch, IsRed, [&] { window.PlayingFromProcedure(first); });
            start.push_back(s.Both());
            frameOnly.push_back(s.frame);
            playing.push_back(s.playing);
            RunEventsFor(1000);
            // What next_lagu does once the playlist is read: stop, then the next song's call.
            change.push_back(Measure(*window.wmp, watch, IsBlue, [&] {
                                 window.wmp->controls.stop();
                                 window.PlayingFromProcedure(second);
                             }).Both());
            RunEventsFor(1000);
            teardown.push_back(StopToIdle(*window.wmp));
            RunEventsFor(300);
            // The media control alone, without the window's steps around it.
            control.push_back(Measure(*window.wmp, watch, IsRed, [&] {
                                  window.wmp->setURL(QString::fromLocal8Bit(firstFile));
                                  window.wmp->controls.play();
                              }).Both());
            window.wmp->controls.stop();
            RunEventsFor(300);
            lone.push_back(Measure(loneControl, loneWatch, IsRed, [&] {
                               loneControl.setURL(QString::fromLocal8Bit(firstFile));
                               loneControl.controls.play();
                           }).Both());
            loneControl.controls.stop();
            RunEventsFor(300);
        };
        const auto wait = [] { QThread::msleep(kWait); };
        const auto runAnchor = [&] {
            anchor.Stop();
            anchorStart.push_back(anchor.LoadToFirstFrame(firstFile, anchorRed, wait));
            anchor.PlayUntil(1.0);
            anchorChange.push_back(anchor.LoadToFirstFrame(secondFile, anchorBlue, [&] {
                anchor.StopAsync();
                wait();
            }));
            anchor.PlayFor(1000);
            anchorTeardown.push_back(anchor.Stop());
            if (anchorStart.back() < 0 || anchorChange.back() < 0 || anchorTeardown.back() < 0)
                throw std::runtime_error("libmpv did not show or stop the song within 10 s");
        };
        for (int run = 0; run < runs; ++run) {
            if (run % 2 == 0) {
                runPlayer();
                runAnchor();
            } else {
                runAnchor();
                runPlayer();
            }
        }

        const std::size_t n = std::size_t(runs);
        const double db = Median(database);
        const double load = Median(frameOnly) - kWait - db;
        PrintRow("song start (call, the 100 ms wait before a song starts, first frame)", n,
                 Median(start), Median(anchorStart), "ms", 1.5);
        PrintPart("song start: the song's database call", n, db, "ms");
        PrintPart("song start: the 100 ms wait before a song starts", n, kWait, "ms",
                  Figure(kWait, "ms"));
        PrintPart("song start: file lookup, load, first frame", n, load, "ms");
        PrintPart("song start: to the playing notification", n, Median(playing), "ms");
        PrintPart("song start: of which the playlist view's refresh, alone", n,
                  Median(playlistView), "ms");
        PrintPart("song start: of which applying the room status, alone", n, Median(roomStatus),
                  "ms");
        PrintRow("song start: the media control alone (URL, play; anchor without the wait)", n,
                 Median(control), Median(anchorStart) - kWait, "ms", 1.5);
        PrintRow("song start: a media control of its own (URL, play; anchor without the wait)", n,
                 Median(lone), Median(anchorStart) - kWait, "ms", 1.5);
        PrintRow("song change (stop, call, the 100 ms wait, first frame)", n, Median(change),
                 Median(anchorChange), "ms", 1.5);
        PrintRow("song change: the old song's teardown (stop to mpv idle)", n, Median(teardown),
                 Median(anchorTeardown), "ms", 1.5);

        QFile parts(QString::fromLocal8Bit(argv[7]));
        if (!parts.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the parts file");
        parts.write(QStringLiteral("\"player start\" %1 %2 %3\n"
                                   "\"libmpv start\" 0 %2 %4\n"
                                   "\"player change\" 0 %2 %5\n"
                                   "\"libmpv change\" 0 %2 %6\n")
                        .arg(db, 0, 'f', 1)
                        .arg(kWait)
                        .arg(load, 0, 'f', 1)
                        .arg(Median(anchorStart) - kWait, 0, 'f', 1)
                        .arg(Median(change) - kWait, 0, 'f', 1)
                        .arg(Median(anchorChange) - kWait, 0, 'f', 1)
                        .toUtf8());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "song_start_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
