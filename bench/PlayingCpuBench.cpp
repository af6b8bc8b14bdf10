// What playing a song costs: a player window (on the display Qt is given, meant to be Xvfb)
// plays a song in its TV area, beside the mpv program playing the same file with its X11
// output at the TV area's size on the same display, both without sound, alternating REPEATS
// times. Each is measured over SECONDS after a second to settle: the share of one core used and
// the resident memory at the end. Prints table rows (BenchRows.h) with the medians.
//
//   playing_cpu_bench SONG_FILE SECONDS REPEATS
#include "BenchRows.h"
#include "RoundTrip.h"
#include "platform/MediaPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Usage {
    double cpuSeconds = 0;
    double residentMiB = 0;
};

// The process's CPU time so far and its resident memory, from /proc.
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
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                usage.residentMiB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return usage;
}

// Share of a core and resident MiB of the player window playing the song.
std::pair<double, double> PlayerRun(BenchWindow& room, const QString& song, int seconds)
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
    const Usage before = ProcessUsage(getpid());
    RunEventsFor(seconds * 1000);
    const Usage after = ProcessUsage(getpid());
    player.controls.stop();
    RunEventsFor(300);
    return {(after.cpuSeconds - before.cpuSeconds) * 100 / seconds, after.residentMiB};
}

std::pair<double, double> MpvRun(const QString& song, QSize size, int seconds)
{
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"),
               QStringLiteral("--vo=x11"), QStringLiteral("--ao=null"),
               // the player's key filter, which runs for every song
               QStringLiteral("--af=@pitch:rubberband=engine=faster"),
               QStringLiteral("--no-keepaspect"),
               QStringLiteral("--geometry=%1x%2+0+0").arg(size.width()).arg(size.height()),
               QStringLiteral("--length=%1").arg(seconds + 3), song});
    if (!mpv.waitForStarted())
        throw std::runtime_error("mpv did not start");
    QThread::msleep(1000);
    const Usage before = ProcessUsage(mpv.processId());
    QThread::msleep(unsigned(seconds) * 1000);
    const Usage after = ProcessUsage(mpv.processId());
    mpv.kill();
    mpv.waitForFinished();
    return {(after.cpuSeconds - before.cpuSeconds) * 100 / seconds, after.residentMiB};
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SONG_FILE SECONDS REPEATS\n", argv[0]);
        return 2;
    }
    try {
        const QString song = QString::fromLocal8Bit(argv[1]);
        const int seconds = CountArgument(argc, argv, 2, 10);
        const int repeats = CountArgument(argc, argv, 3, 3);
        BenchWindow room;
        room.window->show();
        RunEventsFor(1000);
        const QSize area = room.window->wmp->size();

        Samples playerCpu, playerMemory, mpvCpu, mpvMemory;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            const auto [cpu, memory] = PlayerRun(room, song, seconds);
            playerCpu.push_back(cpu);
            playerMemory.push_back(memory);
            const auto [otherCpu, otherMemory] = MpvRun(song, area, seconds);
            mpvCpu.push_back(otherCpu);
            mpvMemory.push_back(otherMemory);
        }
        const std::size_t n = std::size_t(repeats);
        PrintRow("CPU playing a 720p song, % of a core", n, Median(playerCpu), Median(mpvCpu), "%",
                 1.1);
        PrintPart("resident memory playing it", n, Median(playerMemory), "MiB",
                  Figure(Median(mpvMemory), "MiB"));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "playing_cpu_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
