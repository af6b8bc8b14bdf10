// Song start and song change as a room runs them: the player window on the display Qt is given
// (meant to be Xvfb, so that the video takes the native path a room takes), beside the mpv
// program with its X11 output in the same place on the same display (the player's window hidden
// meanwhile) and the player's audio work: its audio output, its key filter and the graph that
// decodes both audio streams of a karaoke song together (the player's own text of it, read from
// its mpv); the two alternate in each repetition. A row without a goal sets the player's start
// beside the program playing the file's first audio stream alone. Every figure is timed to the
// first frame on the display: from the X server's own reports of what it drew in the TV area
// (DamageWatch), the first frame after which the area's centre shows the song's colour (FIRST red,
// SECOND blue); the start of each measure is a mark on the same clock. Prints table rows (see
// BenchRows.h) with the medians and writes the song start's parts for the plot.
//
// Song start: PlayingFromProcedure(SelectLagu(FIRST)), which holds the 100 ms wait before a song
// starts; the program waits the same 100 ms before its loadfile (sent through its IPC socket).
// Timed apart on the player's side: how long the window's own steps hold the window thread (the
// song's database call and the wait among them) until the media player has the file, the song's
// database call alone, the playlist view's refresh and applying the room status alone, the
// playing notification, and the media control alone (URL and play), on the window's control and
// on one in a window of its own; on the program's side, its loadfile to the first frame. Song
// change: the stop and PlayingFromProcedure of the next song while the first plays; the program
// stops, waits the same 100 ms and loads the next file, so that the old song's teardown falls in
// the same place on both sides. The teardown alone is timed the same way on both sides: from
// the stop to the first frame on the display without the song's picture.
//
//   song_start_bench PROGRAM_FOLDER FIRST SECOND FIRST_FILE SECOND_FILE RUNS PARTS_FILE
#include "BenchProgram.h"
#include "BenchRows.h"
#include "DamageWatch.h"
#include "MpvAnchor.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "player/Tfplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

bool IsBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 100 && qGreen(pixel) < 100;
}

bool IsNotBlue(QRgb pixel)
{
    return !IsBlue(pixel);
}

constexpr int kWaitMs = 10000; // for any one frame

// The milliseconds from the watch's start to a frame of it; raises for a frame drawn before the
// start: the area showed the colour before the measure began.
double SinceStart(const DamageWatch::Watched& watched, std::uint32_t frameMs)
{
    if (frameMs < watched.fromMs)
        throw std::runtime_error("the area showed the song's colour before the measure began");
    return double(frameMs - watched.fromMs);
}

// Runs `start` with the watch on `area` and waits, running the window thread's events, for the
// first frame of the colour on the display; the milliseconds from the watch's start to it, on
// the X server's clock.
double ToFrame(DamageWatch& watch, QRect area, DamageWatch::ColourTest colour,
               const std::function<void()>& start)
{
    watch.Watch(area, colour);
    start();
    const bool shown = RunEventsUntil([&] { return watch.FirstColouredMs().has_value(); }, kWaitMs);
    const DamageWatch::Watched watched = watch.Stop();
    if (!shown)
        throw std::runtime_error("no frame of the song's colour on the display within 10 s");
    return SinceStart(watched, *watch.FirstColouredMs());
}

// The same without the window thread's events: the player's window is hidden and idle while the
// program plays.
double ProgramToFrame(DamageWatch& watch, QRect area, DamageWatch::ColourTest colour,
                      const std::function<void()>& start)
{
    watch.Watch(area, colour);
    start();
    QElapsedTimer clock;
    clock.start();
    while (!watch.FirstColouredMs() && clock.elapsed() < kWaitMs)
        QThread::msleep(1);
    const DamageWatch::Watched watched = watch.Stop();
    if (!watch.FirstColouredMs())
        throw std::runtime_error("no frame of the mpv program's song on the display within 10 s");
    return SinceStart(watched, *watch.FirstColouredMs());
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
    return Timed([&] {
        window.module.Connected();
        window.playback.SongCall().Close();
        window.playback.SongCall().SetCommandText(call);
        window.playback.SongCall().Open();
        window.playback.SongCall().Close();
    });
}

// The mpv program, idle with its picture in `area` once a file plays, driven through its IPC
// socket while this object lives; audioGraph: its --lavfi-complex, none if empty.
class Program {
public:
    Program(QRect area, const QByteArray& audioOutput, const QString& audioGraph)
    {
        QStringList graph;
        if (!audioGraph.isEmpty())
            graph << QStringLiteral("--lavfi-complex=") + audioGraph;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("mpv"),
                       MpvProgramArguments(area, audioOutput.constData())
                           << QStringLiteral("--input-ipc-server=") + socket()
                           << QStringLiteral("--idle=yes") << graph);
        if (!process_.waitForStarted())
            throw std::runtime_error("mpv did not start");
        client_.emplace(socket());
    }
    ~Program()
    {
        client_.reset();
        process_.kill();
        process_.waitForFinished();
    }
    void Load(const QByteArray& file)
    {
        client_->Command({QStringLiteral("loadfile"), QString::fromLocal8Bit(file)});
    }
    void Stop() { client_->Command({QStringLiteral("stop")}); }
    // Plays on until the song's clock passes seconds.
    void PlayUntil(double seconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs) {
            bool number = false;
            if (MpvProgramProperty(socket(), "time-pos").toDouble(&number) >= seconds && number)
                return;
            QThread::msleep(20);
        }
        throw std::runtime_error("the mpv program's song did not play on");
    }

private:
    QString socket() const { return folder_.filePath(QStringLiteral("mpv.socket")); }
    QTemporaryDir folder_;
    QProcess process_;
    std::optional<MpvProgramClient> client_;
};

// Runs the window thread's events until the player's song clock passes seconds.
void PlayUntil(MediaPlayer& player, double seconds)
{
    if (!RunEventsUntil(
            [&] {
                bool number = false;
                return player.mpvProperty("time-pos").toDouble(&number) >= seconds && number;
            },
            kWaitMs))
        throw std::runtime_error("the player's song did not play on");
}

} // namespace

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    QApplication application(argc, argv);
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM_FOLDER FIRST SECOND FIRST_FILE SECOND_FILE RUNS "
                     "PARTS_FILE\n",
                     argv[0]);
        return 2;
    }
    try {
        DamageWatch watch(qgetenv("DISPLAY").constData());
        ProgramWindow program(QString::fromLocal8Bit(argv[1]));
        const Tfmodule& module = program.module;
        Tfplayer& window = program.window;
        window.Shared = {QStringLiteral("L")};
        window.pnlpromo->hide(); // as after a room's first song
        window.show();
        const QString first = CallText::SelectLagu(std::atoi(argv[2]));
        const QString second = CallText::SelectLagu(std::atoi(argv[3]));
        const QByteArray firstFile = argv[4];
        const QByteArray secondFile = argv[5];
        const int runs = CountArgument(argc, argv, 6, 9);
        RunEventsFor(500);
        MediaPlayer& tv = *window.wmp;
        const QRect area(tv.mapToGlobal(QPoint(0, 0)), tv.size());

        // A media control in a window of its own, as big as the TV area and in its place.
        QWidget loneWindow;
        loneWindow.setGeometry(area);
        MediaPlayer loneControl(&loneWindow, module.AudioOutput);
        loneControl.resize(area.size());
        const QByteArray audioOutput = module.AudioOutput.toUtf8();

        constexpr int kWait = 100; // the program's, as the player's before a song starts
        Samples start, steps, playing, database, playlistView, roomStatus, change, teardown,
            control, lone, anchorStart, anchorAfterWait, anchorWait, anchorChange, anchorTeardown,
            plainStart;
        // The graph the player decodes a two-stream song's audio with, as it set it for the
        // first song (empty for a song without two streams): the program gets the same work.
        QString audioGraph;
        const auto runPlayer = [&] {
            window.show();
            tv.controls.stop();
            RunEventsFor(300);
            database.push_back(DatabaseCall(window, first));
            playlistView.push_back(Timed([&] { window.PlaylistView(); }));
            roomStatus.push_back(Timed([&] { window.FrezeON(); }));
            QElapsedTimer clock;
            double playingAt = -1;
            const auto connection =
                QObject::connect(&tv, &MediaPlayer::PlayStateChange, [&](int state) {
                    if (state == MediaPlayer::Playing && playingAt < 0)
                        playingAt = double(clock.nsecsElapsed()) / 1e6;
                });
            start.push_back(ToFrame(watch, area, IsRed, [&] {
                clock.start();
                steps.push_back(Timed([&] { window.PlayingFromProcedure(first); }));
            }));
            RunEventsUntil([&] { return playingAt >= 0; }, kWaitMs);
            QObject::disconnect(connection);
            if (playingAt < 0)
                throw std::runtime_error("the player did not report playing within 10 s");
            playing.push_back(playingAt);
            audioGraph = tv.mpvProperty("lavfi-complex");
            PlayUntil(tv, 1.0);
            // What next_lagu does once the playlist is read: stop, then the next song's call.
            change.push_back(ToFrame(watch, area, IsBlue, [&] {
                tv.controls.stop();
                window.PlayingFromProcedure(second);
            }));
            PlayUntil(tv, 1.0);
            teardown.push_back(ToFrame(watch, area, IsNotBlue, [&] { tv.controls.stop(); }));
            RunEventsFor(300);
            // The media control alone, without the window's steps around it.
            control.push_back(ToFrame(watch, area, IsRed, [&] {
                tv.setURL(QString::fromLocal8Bit(firstFile));
                tv.controls.play();
            }));
            tv.controls.stop();
            window.hide();
            loneWindow.show();
            RunEventsFor(300);
            lone.push_back(ToFrame(watch, area, IsRed, [&] {
                loneControl.setURL(QString::fromLocal8Bit(firstFile));
                loneControl.controls.play();
            }));
            loneControl.controls.stop();
            RunEventsFor(300);
            loneWindow.hide();
            RunEventsFor(300);
        };
        const auto runProgram = [&] {
            {
                // The program as it plays a file by itself: the first audio stream alone.
                Program plain(area, audioOutput, QString());
                QThread::msleep(300);
                plainStart.push_back(ProgramToFrame(watch, area, IsRed, [&] {
                    QThread::msleep(kWait);
                    plain.Load(firstFile);
                }));
            }
            Program mpv(area, audioOutput, audioGraph);
            QThread::msleep(300);
            double waited = 0, afterWait = 0;
            anchorStart.push_back(ProgramToFrame(watch, area, IsRed, [&] {
                const std::uint32_t from = watch.Now();
                QThread::msleep(kWait);
                const std::uint32_t loading = watch.Now();
                mpv.Load(firstFile);
                waited = double(loading - from);
            }));
            // The first frame came after the loadfile: its time from there is the start less
            // the wait, as the server's clock has it.
            afterWait = anchorStart.back() - waited;
            anchorWait.push_back(waited);
            anchorAfterWait.push_back(afterWait);
            mpv.PlayUntil(1.0);
            anchorChange.push_back(ProgramToFrame(watch, area, IsBlue, [&] {
                mpv.Stop();
                QThread::msleep(kWait);
                mpv.Load(secondFile);
            }));
            mpv.PlayUntil(1.0);
            anchorTeardown.push_back(ProgramToFrame(watch, area, IsNotBlue, [&] { mpv.Stop(); }));
        };
        for (int run = 0; run < runs; ++run) {
            window.hide();
            if (run % 2 == 0) {
                runPlayer();
                window.hide();
                RunEventsFor(300);
                runProgram();
            } else {
                RunEventsFor(300);
                runProgram();
                runPlayer();
            }
        }

        const std::size_t n = std::size_t(runs);
        const double db = Median(database);
        const double windowSteps = Median(steps);
        const double load = Median(start) - windowSteps;
        PrintRow("song start to its first frame on the display (call, the 100 ms wait before a "
                 "song starts, load)",
                 n, Median(start), Median(anchorStart), "ms", 1.5);
        PrintPart("song start: the window's steps until the media player has the file (the "
                  "song's database call and the 100 ms wait among them)",
                  n, windowSteps, "ms", Figure(Median(anchorWait), "ms"));
        PrintPart("song start: of which the song's database call, alone", n, db, "ms");
        PrintPart("song start: of which the playlist view's refresh, alone", n,
                  Median(playlistView), "ms");
        PrintPart("song start: of which applying the room status, alone", n, Median(roomStatus),
                  "ms");
        PrintPart("song start: from the media player's file to the first frame on the display", n,
                  load, "ms", Figure(Median(anchorAfterWait), "ms"));
        PrintPart("song start: to the playing notification", n, Median(playing), "ms");
        // What decoding both streams of a karaoke song costs the start: the same program playing
        // the file's first audio stream alone.
        PrintLine("song start to its first frame on the display, against the mpv program "
                  "playing the first audio stream alone",
                  n, Figure(Median(start), "ms"), Figure(Median(plainStart), "ms"),
                  RatioText(Median(start), Median(plainStart)), "-", "-");
        PrintRow("song start: the media control alone (URL, play; anchor: loadfile, without the "
                 "wait)",
                 n, Median(control), Median(anchorAfterWait), "ms", 1.5);
        PrintRow("song start: a media control in a window of its own (URL, play; anchor: "
                 "loadfile, without the wait)",
                 n, Median(lone), Median(anchorAfterWait), "ms", 1.5);
        PrintRow("song change to the next song's first frame on the display (stop, call, the "
                 "100 ms wait, load)",
                 n, Median(change), Median(anchorChange), "ms", 1.5);
        PrintRow("song change: the old song's teardown (stop to the first frame on the display "
                 "without its picture)",
                 n, Median(teardown), Median(anchorTeardown), "ms", 1.5);

        QFile parts(QString::fromLocal8Bit(argv[7]));
        if (!parts.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the parts file");
        parts.write(QStringLiteral("\"player start\" %1 %2 %3\n"
                                   "\"mpv start\" 0 %4 %5\n"
                                   "\"player change\" 0 0 %6\n"
                                   "\"mpv change\" 0 0 %7\n")
                        .arg(db, 0, 'f', 1)
                        .arg(windowSteps - db, 0, 'f', 1)
                        .arg(load, 0, 'f', 1)
                        .arg(Median(anchorWait), 0, 'f', 1)
                        .arg(Median(anchorAfterWait), 0, 'f', 1)
                        .arg(Median(change), 0, 'f', 1)
                        .arg(Median(anchorChange), 0, 'f', 1)
                        .toUtf8());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "song_start_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
