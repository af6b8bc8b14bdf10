// What playing a song costs: a player window (on the display Qt is given, meant to be Xvfb) plays a
// song in its TV area, beside the mpv program playing the same file with its X11 output in the
// same place on the same display (the player's window hidden meanwhile) and the player's key
// filter, both without sound, alternating REPEATS times. Each side is first left idle: the room on
// its promo screen, the program started idle without a file (its --idle); then it plays the song
// (the program is given it through its IPC socket) and is measured over SECONDS after a second to
// settle: the share of one core used, the memory at the end (resident, and the process's private
// memory, RssAnon + RssShmem, idle and playing) and the song's frames that did not reach the
// display meanwhile (the frames the X server reports drawn in the area, DamageWatch, against the
// song's frame rate over the watch). Then both again, REPEATS times each, with the running-text
// band over the video and its text moving: the player's as it runs, the program blending a picture
// of the band as an OSD overlay with the same text moving through it (an ASS event of its OSD, sent
// again at each step of the text); and the program with the band's picture alone, to show what the
// moving text costs. Prints table rows (BenchRows.h) with the medians; KIND names the song in them.
//
//   playing_cpu_bench SONG_FILE SECONDS REPEATS KIND
#include "BenchRows.h"
#include "DamageWatch.h"
#include "MpvAnchor.h"
#include "RoundTrip.h"
#include "platform/MediaPlayer.h"
#include "platform/RunningTextMovie.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

struct Usage {
    double cpuSeconds = 0;
    double residentMiB = 0;
    double privateMiB = 0; // resident, less the unchanged pages of mapped files
};

struct Run {
    double cpuPercent = 0;
    double residentMiB = 0;
    double privateMiB = 0;     // while playing
    double idlePrivateMiB = 0; // idle before the song: the room on its promo screen, mpv idle
    double framesMissing = 0;  // the song's frames that did not reach the display
};

// How long each side is left idle before its song, and how long its song plays before it is
// measured.
constexpr int kIdleMs = 1500;
constexpr int kSettleMs = 1000;

// The song's frame rate as mpv reads it from the file; `property` reads one of mpv's properties
// as text.
template <typename Property> double FrameRate(Property property)
{
    bool number = false;
    const double fps = property("container-fps").toDouble(&number);
    if (!number || !(fps > 0))
        throw std::runtime_error("mpv did not tell the song's frame rate");
    return fps;
}

// The process's CPU time so far and its resident memory, from /proc. Of the resident memory,
// the unchanged pages of mapped files (libraries' code, fonts) are the file's own, shared with
// every process that maps it and dropped under pressure; the rest (heap, frames, stacks, the
// libraries' relocated data, the X images shared with the server) the process alone holds.
Usage ProcessUsage(qint64 pid)
{
    Usage usage;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        throw std::runtime_error("the process is gone");
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double tick = double(sysconf(_SC_CLK_TCK));
    usage.cpuSeconds = (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon);
            const double mebibytes =
                line.mid(colon + 1).trimmed().split(' ').first().toDouble() / 1024;
            if (name == "VmRSS")
                usage.residentMiB = mebibytes;
            else if (name == "RssAnon" || name == "RssShmem")
                usage.privateMiB += mebibytes;
        }
    return usage;
}

// The running-text band over the video with a line of text moving through it, as a venue's
// greeting runs during songs.
void ShowRunningText(BenchWindow& room)
{
    room.window->panel->show();
    room.window->runningtext->SetVariable(
        QLatin1String(RunningTextMovie::TextVariable),
        QStringLiteral("Selamat datang di Room A - selamat bernyanyi - happy hour until 9 pm"));
}

// The player window on its promo screen, then playing the song (withBand: the running-text band
// shown over it): its share of a core, its memory idle and playing, and the frames that did not
// reach the display.
Run PlayerRun(BenchWindow& room, DamageWatch& watch, const QString& song, int seconds,
              bool withBand = false)
{
    Tfplayer& window = *room.window;
    MediaPlayer& player = *window.wmp;
    window.show();
    window.play_promo();
    RunEventsFor(kIdleMs);
    const double idle = ProcessUsage(getpid()).privateMiB;
    // What the playback engine does as a song starts: the promo screen is put away.
    window.playback.SetPromoShown(false);
    window.pnlpromo->hide();
    if (withBand)
        ShowRunningText(room);
    player.setURL(song);
    player.controls.play();
    QElapsedTimer clock;
    clock.start();
    while (player.playState() != MediaPlayer::Playing && clock.elapsed() < 10000)
        RunEventsFor(20);
    if (player.playState() != MediaPlayer::Playing)
        throw std::runtime_error("the player did not play the song within 10 s");
    RunEventsFor(kSettleMs);
    const Usage before = ProcessUsage(getpid());
    watch.Watch(QRect(player.mapToGlobal(QPoint(0, 0)), player.size()));
    RunEventsFor(seconds * 1000);
    const DamageWatch::Watched watched = watch.Stop();
    const Usage after = ProcessUsage(getpid());
    if (player.playState() != MediaPlayer::Playing)
        throw std::runtime_error("the song ended before the measure did");
    const double fps = FrameRate([&](const char* name) { return player.mpvProperty(name); });
    player.controls.stop();
    RunEventsFor(300);
    window.hide();
    RunEventsFor(300);
    return {(after.cpuSeconds - before.cpuSeconds) * 100 / seconds, after.residentMiB,
            after.privateMiB, idle, MissingFrames(watched, fps)};
}

// The band as the mpv program is given it: a still picture of the band without its text, as
// raw premultiplied BGRA (mpv's "bgra") in a file of `folder`, and the running text's place,
// words and font, for the text to be drawn by mpv's OSD. The same amount of picture to blend and of
// text to draw as the player's band, not the same look.
struct Band {
    QString file;
    QSize size;
    QRect textArea; // in the video area
    QString text;
    QFont font;
};

Band SaveBand(BenchWindow& room, const QTemporaryDir& folder)
{
    RunningTextMovie& text = *room.window->runningtext;
    text.hide();
    QImage band =
        room.window->panel->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    text.show();
    // mpv draws its overlay pictures above its text: the text's area is left open, so that the
    // text shows there over the video.
    QPainter hole(&band);
    hole.setCompositionMode(QPainter::CompositionMode_Clear);
    hole.fillRect(text.geometry(), Qt::transparent);
    hole.end();
    QFile file(folder.filePath(QStringLiteral("band.bgra")));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(band.constBits()), band.sizeInBytes()) !=
            band.sizeInBytes())
        throw std::runtime_error("cannot write the band's picture");
    return {
        file.fileName(), band.size(),
        QRect(text.mapTo(room.window, QPoint()) - room.window->wmp->mapTo(room.window, QPoint()),
              text.size()),
        text.GetVariable(QLatin1String(RunningTextMovie::TextVariable)), text.font()};
}

// The running text as an ASS event of mpv's OSD with its left edge at x, cut to its area.
QString TextEvent(const Band& band, int x)
{
    const QRect area = band.textArea;
    return QStringLiteral("{\\an4\\fn%1\\fs%2\\b1\\bord0\\shad0\\1c&HFFFFFF&\\clip(%3,%4,%5,%6)"
                          "\\pos(%7,%8)}%9")
        .arg(band.font.family())
        .arg(band.font.pixelSize())
        .arg(area.left())
        .arg(area.top())
        .arg(area.right() + 1)
        .arg(area.bottom() + 1)
        .arg(x)
        .arg(area.center().y())
        .arg(band.text);
}

// Moves the running text through the mpv program's OSD, from the right edge of its area at the
// player's speed and in its steps, as a script of mpv's own moves OSD text: mpv renders the event
// at one time, so a moving text is sent again at each step. Until `stop` is requested.
void MoveText(MpvProgramClient& client, const Band& band, QSize size, const std::stop_token& stop)
{
    const int width = QFontMetrics(band.font).horizontalAdvance(band.text);
    QElapsedTimer clock;
    clock.start();
    while (!stop.stop_requested()) {
        const int passed = int(clock.elapsed() * RunningTextMovie::kPixelsPerSecond / 1000);
        const int x = band.textArea.right() + 1 - passed % (band.textArea.width() + width);
        client.Command({QStringLiteral("osd-overlay"), 1, QStringLiteral("ass-events"),
                        TextEvent(band, x), size.width(), size.height()});
        QThread::msleep(RunningTextMovie::kStepMilliseconds);
    }
}

// The mpv program idle, then playing the song for SECONDS with its picture in `area`; with a band,
// mpv blends the band's picture over the top of the video (an OSD overlay, as the player's band is
// drawn) all the while, and with movingText also draws the running text moving through it.
Run MpvRun(DamageWatch& watch, const QString& song, QRect area, int seconds,
           const Band* band = nullptr, bool movingText = false)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("mpv.socket"));
    const auto property = [&](const char* name) { return MpvProgramProperty(socket, name); };
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"), MpvProgramArguments(area, "null")
                                         << QStringLiteral("--input-ipc-server=") + socket
                                         << QStringLiteral("--idle=yes")
                                         << QStringLiteral("--length=%1").arg(seconds + 3));
    if (!mpv.waitForStarted())
        throw std::runtime_error("mpv did not start");
    // The text's overlay belongs to this connection and is shown while it stays open.
    MpvProgramClient client(socket);
    QThread::msleep(kIdleMs);
    const double idle = ProcessUsage(mpv.processId()).privateMiB;
    client.Command({QStringLiteral("loadfile"), song});
    std::exception_ptr moverFailure;
    std::jthread mover; // stopped and joined before the client goes, also on a failure here
    if (band) {
        client.Command({QStringLiteral("overlay-add"), 0, 0, 0, band->file, 0,
                        QStringLiteral("bgra"), band->size.width(), band->size.height(),
                        band->size.width() * 4});
        if (movingText)
            mover = std::jthread([&](std::stop_token stop) {
                try {
                    MoveText(client, *band, area.size(), stop);
                } catch (...) {
                    moverFailure = std::current_exception();
                }
            });
    }
    QThread::msleep(kSettleMs);
    const Usage before = ProcessUsage(mpv.processId());
    watch.Watch(area);
    QThread::msleep(unsigned(seconds) * 1000);
    const DamageWatch::Watched watched = watch.Stop();
    const Usage after = ProcessUsage(mpv.processId());
    const double fps = FrameRate(property);
    if (mover.joinable()) {
        mover.request_stop();
        mover.join();
    }
    if (moverFailure)
        std::rethrow_exception(moverFailure);
    mpv.kill();
    mpv.waitForFinished();
    return {(after.cpuSeconds - before.cpuSeconds) * 100 / seconds, after.residentMiB,
            after.privateMiB, idle, MissingFrames(watched, fps)};
}

} // namespace

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    QApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SONG_FILE SECONDS REPEATS KIND\n", argv[0]);
        return 2;
    }
    try {
        const QString song = QString::fromLocal8Bit(argv[1]);
        const int seconds = CountArgument(argc, argv, 2, 10);
        const int repeats = CountArgument(argc, argv, 3, 3);
        DamageWatch watch(qgetenv("DISPLAY").constData());
        BenchWindow room;
        room.window->show();
        RunEventsFor(1000);
        // The TV area on the display, where the mpv program's picture goes too.
        const QRect area(room.window->wmp->mapToGlobal(QPoint(0, 0)), room.window->wmp->size());

        const std::string kind = argv[4];
        Samples playerCpu, playerMemory, playerPrivate, playerAdded, playerMissing, mpvCpu,
            mpvMemory, mpvPrivate, mpvAdded, mpvMissing;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            const Run player = PlayerRun(room, watch, song, seconds);
            playerCpu.push_back(player.cpuPercent);
            playerMemory.push_back(player.residentMiB);
            playerPrivate.push_back(player.privateMiB);
            playerAdded.push_back(player.privateMiB - player.idlePrivateMiB);
            playerMissing.push_back(player.framesMissing);
            const Run mpv = MpvRun(watch, song, area, seconds);
            mpvCpu.push_back(mpv.cpuPercent);
            mpvMemory.push_back(mpv.residentMiB);
            mpvPrivate.push_back(mpv.privateMiB);
            mpvAdded.push_back(mpv.privateMiB - mpv.idlePrivateMiB);
            mpvMissing.push_back(mpv.framesMissing);
            std::fprintf(stderr,
                         "private memory, MiB: player idle %.1f, playing %.1f; mpv idle %.1f, "
                         "playing %.1f; frames missing: player %.0f, mpv %.0f\n",
                         player.idlePrivateMiB, player.privateMiB, mpv.idlePrivateMiB,
                         mpv.privateMiB, player.framesMissing, mpv.framesMissing);
        }
        Samples playerBandCpu, mpvBandCpu, mpvStillBandCpu;
        room.window->show();
        ShowRunningText(room);
        RunEventsFor(300);
        const QTemporaryDir bandFolder;
        const Band band = SaveBand(room, bandFolder);
        for (int repeat = 0; repeat < repeats; ++repeat) {
            playerBandCpu.push_back(PlayerRun(room, watch, song, seconds, true).cpuPercent);
            if (room.window->panel->isHidden())
                throw std::runtime_error("the running-text band went away while measured");
            mpvBandCpu.push_back(MpvRun(watch, song, area, seconds, &band, true).cpuPercent);
            mpvStillBandCpu.push_back(MpvRun(watch, song, area, seconds, &band).cpuPercent);
        }
        const std::size_t n = std::size_t(repeats);
        const std::string over = " over " + std::to_string(seconds) + " s";
        PrintRow("CPU playing a " + kind + " song, % of a core", n, Median(playerCpu),
                 Median(mpvCpu), "%", 1.1);
        // The whole player (its window, its database client) against the mpv program alone; no
        // goal: most of what the player has more is the pages of Qt's libraries, which every Qt
        // program on the PC shares, and mpv's own memory grows with the cores and the song.
        PrintLine("resident memory playing a " + kind + " song", n,
                  Figure(Median(playerMemory), "MiB"), Figure(Median(mpvMemory), "MiB"),
                  RatioText(Median(playerMemory), Median(mpvMemory)), "-", "-");
        // What each process alone holds (heap, frames, stacks, the libraries' relocated data, the
        // X images and the window's backing store shared with the X server): the player's window
        // may hold a constant amount more than the program.
        constexpr double kPrivateAllowanceMiB = 12;
        const double playerPrivateMiB = Median(playerPrivate);
        const double mpvPrivateMiB = Median(mpvPrivate);
        PrintLine("private memory (RssAnon + RssShmem) playing a " + kind + " song", n,
                  Figure(playerPrivateMiB, "MiB"), Figure(mpvPrivateMiB, "MiB"),
                  RatioText(playerPrivateMiB, mpvPrivateMiB),
                  "<= the anchor's + " + Figure(kPrivateAllowanceMiB, "MiB") + " (" +
                      Figure(mpvPrivateMiB + kPrivateAllowanceMiB, "MiB") + ")",
                  playerPrivateMiB <= mpvPrivateMiB + kPrivateAllowanceMiB ? "yes" : "no");
        // What a song costs the room: playing it against the room idle on its promo screen, and
        // the program playing it against the program idle.
        PrintRow("private memory that playing a " + kind +
                     " song adds (player: over the idle room on its promo screen; anchor: over "
                     "the idle program)",
                 n, Median(playerAdded), Median(mpvAdded), "MiB", 1.1);
        // Both show the band with its text moving: the program blends the band's picture and is
        // sent the text again at each step, the player takes its band in again at each step.
        PrintRow("CPU playing a " + kind +
                     " song with the running-text band over it, its text moving, % of a core",
                 n, Median(playerBandCpu), Median(mpvBandCpu), "%", 1.1);
        // What the moving text costs: the same player figure against the program blending the
        // band's picture with no text in it.
        const double stillBand = Median(mpvStillBandCpu);
        PrintLine("CPU playing a " + kind +
                      " song with the running-text band over it (the "
                      "program: the band's picture alone, nothing moving), % of a core",
                  n, Figure(Median(playerBandCpu), "%"), Figure(stillBand, "%"),
                  RatioText(Median(playerBandCpu), stillBand), "-", "-");
        // The song's frames that did not reach the display, the most of any watch on each side.
        // The program's misses show what the machine allowed; the player misses no more, but for
        // one late frame in a watch.
        const double missing = *std::max_element(playerMissing.begin(), playerMissing.end());
        const double anchorMissing = *std::max_element(mpvMissing.begin(), mpvMissing.end());
        PrintLine("frames of a " + kind +
                      " song not drawn on the display, the most of any watch of " +
                      std::to_string(seconds) + " s",
                  n, Figure(missing, ""), Figure(anchorMissing, ""), "-", "<= the anchor's + 1",
                  missing <= anchorMissing + 1 ? "yes" : "no");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "playing_cpu_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
