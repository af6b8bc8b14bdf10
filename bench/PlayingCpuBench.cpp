// What playing a song costs: a player window (on the display Qt is given, meant to be Xvfb) plays a
// song in its TV area, beside the mpv program playing the same file with its X11 output at the TV
// area's size on the same display and the player's key filter, both without sound, alternating
// REPEATS times. Each is measured over SECONDS after a second to settle: the share of one core
// used, the resident memory at the end (whole, and less the unchanged pages of mapped files) and
// the frames mpv dropped meanwhile (its frame-drop-count and decoder-frame-drop-count, read the
// same way on both sides). Then both again, REPEATS times each, with the running-text band over the
// video and its text moving: the player's as it runs, the program blending a picture of the band as
// an OSD overlay with the same text moving through it (an ASS event of its OSD, sent again at each
// step of the text); and the program with the band's picture alone, to show what the moving text
// costs. Prints table rows (BenchRows.h) with the medians; KIND names the song in them.
//
//   playing_cpu_bench SONG_FILE SECONDS REPEATS KIND
#include "BenchRows.h"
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
    double privateMiB = 0;
    double droppedFrames = 0;
};

// Frames mpv dropped so far, by its video output and by its decoder; `property` reads one of
// mpv's properties as text.
template <typename Property> double DroppedFrames(Property property)
{
    double dropped = 0;
    for (const char* name : {"frame-drop-count", "decoder-frame-drop-count"}) {
        bool number = false;
        dropped += property(name).toDouble(&number);
        if (!number)
            throw std::runtime_error(std::string("mpv did not tell its ") + name);
    }
    return dropped;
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

// Share of a core, resident MiB and frames dropped of the player window playing the song.
Run PlayerRun(BenchWindow& room, const QString& song, int seconds)
{
    MediaPlayer& player = *room.window->wmp;
    player.setURL(song);
    player.controls.play();
    QElapsedTimer clock;
    clock.start();
    while (player.playState() != MediaPlayer::Playing && clock.elapsed() < 10000)
        RunEventsFor(20);
    if (player.playState() != MediaPlayer::Playing)
        throw std::runtime_error("the player did not play the song within 10 s");
    RunEventsFor(1000);
    const auto property = [&](const char* name) { return player.mpvProperty(name); };
    const Usage before = ProcessUsage(getpid());
    const double droppedBefore = DroppedFrames(property);
    RunEventsFor(seconds * 1000);
    const Usage after = ProcessUsage(getpid());
    const double dropped = DroppedFrames(property) - droppedBefore;
    if (player.playState() != MediaPlayer::Playing)
        throw std::runtime_error("the song ended before the measure did");
    player.controls.stop();
    RunEventsFor(300);
    return {(after.cpuSeconds - before.cpuSeconds) * 100 / seconds, after.residentMiB,
            after.privateMiB, dropped};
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

// The mpv program playing the song for SECONDS; with a band, mpv blends the band's picture over
// the top of the video (an OSD overlay, as the player's band is drawn) all the while, and with
// movingText also draws the running text moving through it.
Run MpvRun(const QString& song, QSize size, int seconds, const Band* band = nullptr,
           bool movingText = false)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("mpv.socket"));
    const auto property = [&](const char* name) { return MpvProgramProperty(socket, name); };
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"), MpvProgramArguments(QRect(QPoint(0, 0), size), "null")
                                         << QStringLiteral("--input-ipc-server=") + socket
                                         << QStringLiteral("--length=%1").arg(seconds + 3) << song);
    if (!mpv.waitForStarted())
        throw std::runtime_error("mpv did not start");
    // The text's overlay belongs to this connection and is shown while it stays open.
    std::optional<MpvProgramClient> client;
    std::exception_ptr moverFailure;
    std::jthread mover; // stopped and joined before the client goes, also on a failure here
    if (band) {
        client.emplace(socket);
        client->Command({QStringLiteral("overlay-add"), 0, 0, 0, band->file, 0,
                         QStringLiteral("bgra"), band->size.width(), band->size.height(),
                         band->size.width() * 4});
        if (movingText)
            mover = std::jthread([&](std::stop_token stop) {
                try {
                    MoveText(*client, *band, size, stop);
                } catch (...) {
                    moverFailure = std::current_exception();
                }
            });
    }
    QThread::msleep(1000);
    const Usage before = ProcessUsage(mpv.processId());
    const double droppedBefore = DroppedFrames(property);
    QThread::msleep(unsigned(seconds) * 1000);
    const Usage after = ProcessUsage(mpv.processId());
    const double dropped = DroppedFrames(property) - droppedBefore;
    if (mover.joinable()) {
        mover.request_stop();
        mover.join();
    }
    if (moverFailure)
        std::rethrow_exception(moverFailure);
    mpv.kill();
    mpv.waitForFinished();
    return {(after.cpuSeconds - before.cpuSeconds) * 100 / seconds, after.residentMiB,
            after.privateMiB, dropped};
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
        BenchWindow room;
        room.window->pnlpromo->hide(); // put away while a song plays, as the playback engine does
        room.window->show();
        RunEventsFor(1000);
        const QSize area = room.window->wmp->size();

        const std::string kind = argv[4];
        Samples playerCpu, playerMemory, playerPrivate, playerDropped, mpvCpu, mpvMemory,
            mpvPrivate, mpvDropped;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            const Run player = PlayerRun(room, song, seconds);
            playerCpu.push_back(player.cpuPercent);
            playerMemory.push_back(player.residentMiB);
            playerPrivate.push_back(player.privateMiB);
            playerDropped.push_back(player.droppedFrames);
            const Run mpv = MpvRun(song, area, seconds);
            mpvCpu.push_back(mpv.cpuPercent);
            mpvMemory.push_back(mpv.residentMiB);
            mpvPrivate.push_back(mpv.privateMiB);
            mpvDropped.push_back(mpv.droppedFrames);
        }
        Samples playerBandCpu, mpvBandCpu, mpvStillBandCpu;
        ShowRunningText(room);
        RunEventsFor(300);
        const QTemporaryDir bandFolder;
        const Band band = SaveBand(room, bandFolder);
        for (int repeat = 0; repeat < repeats; ++repeat) {
            playerBandCpu.push_back(PlayerRun(room, song, seconds).cpuPercent);
            if (room.window->panel->isHidden())
                throw std::runtime_error("the running-text band went away while measured");
            mpvBandCpu.push_back(MpvRun(song, area, seconds, &band, true).cpuPercent);
            mpvStillBandCpu.push_back(MpvRun(song, area, seconds, &band).cpuPercent);
        }
        const std::size_t n = std::size_t(repeats);
        const std::string over = " over " + std::to_string(seconds) + " s";
        PrintRow("CPU playing a " + kind + " song, % of a core", n, Median(playerCpu),
                 Median(mpvCpu), "%", 1.1);
        // The whole player (its window, its database client) against the mpv program alone.
        PrintRow("resident memory playing a " + kind + " song", n, Median(playerMemory),
                 Median(mpvMemory), "MiB", 1.2);
        // The same less the unchanged pages of mapped files (Qt's code above all): what the player
        // alone holds against what the program alone holds. No goal of its own.
        PrintLine("resident memory playing a " + kind +
                      " song, less the unchanged pages of mapped files (code, fonts)",
                  n, Figure(Median(playerPrivate), "MiB"), Figure(Median(mpvPrivate), "MiB"),
                  RatioText(Median(playerPrivate), Median(mpvPrivate)), "-", "-");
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
        // The anchor's own drops show what the machine allowed; the player drops no more.
        const double dropped = Median(playerDropped), anchorDropped = Median(mpvDropped);
        PrintLine("frames dropped playing a " + kind + " song" + over, n, Figure(dropped, ""),
                  Figure(anchorDropped, ""), "-", "<= the anchor's",
                  dropped <= anchorDropped ? "yes" : "no");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "playing_cpu_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
