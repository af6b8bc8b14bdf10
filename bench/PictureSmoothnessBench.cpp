// How smoothly the TV picture moves while a room is in use: frames drawn in the TV area per
// second and the longest gap between two of them, timed from the X server's reports of what it
// drew (DamageWatch), for the player window (on the display Qt is given, meant to be Xvfb)
// playing a song in its TV area and for the mpv program playing it with its X11 output in the
// same place on the same display (the player's window hidden meanwhile) and the player's audio
// output, alternating REPEATS times, each watch once the song's clock has passed 2 s, under
// three conditions:
//   quiet     nothing else happens, for SECONDS;
//   requests  50 controllers, in a process of their own, each send a request every 200 ms (one
//             in ten a search, the rest the status poll) to the player window, for SECONDS;
//   database  the database server (DB_PID) is stopped with SIGSTOP for 10 s, and a controller
//             sends a search meanwhile; watched from 1 s before the stop to 2 s after it.
// For the mpv program the same requests and the same stop go to the player window, so that the
// machine carries the same work. Frames and watches are timed on the X server's clock. Goal: the
// player's longest gap at most two frame intervals (80 ms at 25 frames a second) longer than mpv's,
// the longest of all repeats on each side. Beside it, without a goal, the frames a second and
// the number of gaps over two frame intervals on each side: whether a longest gap is one late
// frame or the picture's habit.
//
//   picture_smoothness_bench PROGRAM_FOLDER SONG_FILE SECONDS REPEATS DB_PID
#include "BenchProgram.h"
#include "BenchRows.h"
#include "DamageWatch.h"
#include "MpvAnchor.h"
#include "RoundTrip.h"
#include "platform/MediaPlayer.h"
#include "wire/ControllerClient.h"

#include <QApplication>
#include <QFrame>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int kControllers = 50;
constexpr double kFrameMs = 40; // the songs' 25 frames a second
constexpr int kStoppedSeconds = 10;
constexpr double kSteadySeconds = 2.0;

enum class Condition { Quiet, Requests, Database };

// Controllers sending requests to the player window, each on a thread of its own, in a
// process of their own as a room's controllers are: this program started again with
// `--controllers PORT`. It says "connected" on standard output once every controller has
// connected and sends until its standard input closes; its exit status says whether every request
// was answered.
int RunControllers(quint16 port)
{
    std::atomic<bool> stopping = false;
    std::atomic<int> failed = 0, connected = 0;
    std::vector<std::thread> threads;
    for (int c = 0; c < kControllers; ++c)
        threads.emplace_back([&, c] {
            const auto fail = [&](const std::exception& failure) {
                std::fprintf(stderr, "controller %d: %s\n", c, failure.what());
                ++failed;
            };
            ControllerClient client(kBenchKey, 30000);
            bool open = true;
            try {
                client.Connect(QStringLiteral("127.0.0.1"), port);
            } catch (const std::exception& failure) {
                fail(failure);
                open = false;
            }
            ++connected;
            try {
                for (int i = c; open && !stopping; ++i) {
                    client.Command(i % 10 == 0 ? QStringLiteral("0#LAGU %1").arg(i % 97)
                                               : QStringLiteral("38#"));
                    QThread::msleep(200);
                }
            } catch (const std::exception& failure) {
                fail(failure);
            }
        });
    while (connected < kControllers)
        QThread::msleep(10);
    std::printf("connected\n");
    std::fflush(stdout);
    for (char ignored[64]; std::fread(ignored, 1, sizeof ignored, stdin) > 0;) {
    }
    stopping = true;
    for (auto& thread : threads)
        thread.join();
    return failed > 0 ? 1 : 0;
}

// The controllers' process, running from its creation until Finish, while the window thread
// runs its events and serves them.
class Requests {
public:
    explicit Requests(quint16 port)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--controllers"), QString::number(port)});
        RunEventsUntil(
            [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
            10000);
        if (!process_.canReadLine())
            throw std::runtime_error("the controllers did not connect within 10 s");
    }
    ~Requests()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Stops the controllers; raises when a request of theirs failed.
    void Finish()
    {
        process_.closeWriteChannel();
        if (!RunEventsUntil([&] { return process_.state() == QProcess::NotRunning; }, 10000))
            throw std::runtime_error("the controllers did not stop within 10 s");
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            throw std::runtime_error("a controller's request failed");
    }

private:
    QProcess process_;
};

// The database server stopped for kStoppedSeconds from its creation, and resumed by a thread of
// its own: the window thread may be waiting for the database meanwhile.
class StoppedDatabase {
public:
    explicit StoppedDatabase(pid_t pid)
        : pid_(pid)
    {
        if (kill(pid_, SIGSTOP) != 0)
            throw std::runtime_error("cannot stop the database server");
        resume_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::seconds(kStoppedSeconds));
            kill(pid_, SIGCONT);
        });
    }
    ~StoppedDatabase()
    {
        resume_.join();
        kill(pid_, SIGCONT);
    }

private:
    pid_t pid_;
    std::thread resume_;
};

// Runs the condition on the window thread's event loop (the player window serves the
// controllers whichever side plays) while `watch` watches the area.
DamageWatch::Watched Watch(DamageWatch& watch, QRect area, Condition condition, int seconds,
                           quint16 port, pid_t database)
{
    switch (condition) {
    case Condition::Quiet: {
        watch.Watch(area);
        RunEventsFor(seconds * 1000);
        return watch.Stop();
    }
    case Condition::Requests: {
        Requests requests(port);
        RunEventsFor(500); // past the first requests
        watch.Watch(area);
        RunEventsFor(seconds * 1000);
        DamageWatch::Watched watched = watch.Stop();
        requests.Finish();
        return watched;
    }
    case Condition::Database: {
        watch.Watch(area);
        RunEventsFor(1000);
        {
            const StoppedDatabase stopped(database);
            std::atomic<bool> searched = false;
            std::atomic<bool> answered = false;
            std::thread search([port, &searched, &answered] {
                try {
                    ControllerClient client(kBenchKey, 30000);
                    client.Connect(QStringLiteral("127.0.0.1"), port);
                    client.Command(QStringLiteral("0#LAGU 5"));
                    answered = true;
                } catch (const std::exception&) {
                }
                searched = true;
            });
            RunEventsFor(kStoppedSeconds * 1000);
            while (!searched)
                RunEventsFor(20);
            search.join();
            if (!answered)
                throw std::runtime_error("the search during the stop was not answered");
        }
        RunEventsFor(2000);
        return watch.Stop();
    }
    }
    throw std::logic_error("no such condition");
}

// A gap of more than two frame intervals: a frame or more missing from the picture.
constexpr double kLateMs = 2 * kFrameMs;

struct Side {
    Samples framesPerSecond;
    double longestGapMs = 0;
    std::size_t frames = 0;
    std::size_t lateGaps = 0; // gaps over kLateMs, all repeats together
    // who: the side and the condition, for the log of each watch on standard error.
    void Add(const DamageWatch::Watched& watched, const std::string& who)
    {
        const Smoothness smoothness = SmoothnessOf(watched, kLateMs);
        std::fprintf(stderr,
                     "%s: %zu frames, longest gap %.0f ms from %.0f ms into the watch, %zu gaps "
                     "over %.0f ms\n",
                     who.c_str(), watched.framesMs.size(), smoothness.longestGapMs,
                     smoothness.longestGapBeganMs, smoothness.lateGaps, kLateMs);
        framesPerSecond.push_back(smoothness.framesPerSecond);
        longestGapMs = std::max(longestGapMs, smoothness.longestGapMs);
        frames += watched.framesMs.size();
        lateGaps += smoothness.lateGaps;
    }
};

// Runs the window thread's events until the song's clock, read by `position` in seconds, has
// passed kSteadySeconds: the watches time the picture of a song under way, on both sides
// alike. (With the bench's sound server, mpv holds every new song at one of its first frames
// for up to two seconds until its sound starts, the mpv program as much as the player.)
template <typename Position> void RunUntilUnderWay(Position position, const char* who)
{
    const auto underWay = [&] {
        bool number = false;
        return position().toDouble(&number) >= kSteadySeconds && number;
    };
    if (!RunEventsUntil(underWay, 10000))
        throw std::runtime_error(std::string(who) + "'s song did not get under way within 10 s");
}

void PlaySong(MediaPlayer& player, const QString& song)
{
    player.setURL(song);
    player.controls.play();
    RunUntilUnderWay([&] { return player.mpvProperty("time-pos"); }, "the player");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--controllers") == 0)
        return RunControllers(quint16(std::atoi(argv[2])));
    ApplyPlayerProcessSettings();
    QApplication application(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER SONG_FILE SECONDS REPEATS DB_PID\n",
                     argv[0]);
        return 2;
    }
    try {
        const QString song = QString::fromLocal8Bit(argv[2]);
        const int seconds = CountArgument(argc, argv, 3, 10);
        const int repeats = CountArgument(argc, argv, 4, 3);
        const pid_t database = pid_t(CountArgument(argc, argv, 5, 0));
        if (database <= 0)
            throw std::runtime_error("no database server to stop");
        DamageWatch watch(qgetenv("DISPLAY").constData());

        ProgramWindow program(QString::fromLocal8Bit(argv[1]));
        Tfplayer& window = program.window;
        window.Sys_Port->setValue(FreePort());
        window.KonekPortOrPipe();
        const quint16 port = quint16(window.Sys_Port->value());
        MediaPlayer& tv = *window.wmp;
        // The mpv program plays its sound where the player does.
        const QByteArray audioOutput = program.module.AudioOutput.toUtf8();

        const Condition conditions[] = {Condition::Quiet, Condition::Requests, Condition::Database};
        const char* names[] = {"nothing else happening", "50 controllers polling and searching",
                               "the database stopped 10 s during a search"};
        // Once through before the watches: the window's first showing and first song do work
        // that a room does once.
        // The promo panel is put away while a song plays, as the playback engine does.
        window.pnlpromo->hide();
        window.show();
        PlaySong(tv, song);
        RunEventsFor(2000);
        tv.controls.stop();
        Side player[3], mpv[3];
        for (int repeat = 0; repeat < repeats; ++repeat)
            for (int c = 0; c < 3; ++c) {
                window.show();
                RunEventsFor(500);
                const QRect area(tv.mapToGlobal(QPoint(0, 0)), tv.size());
                PlaySong(tv, song);
                player[c].Add(Watch(watch, area, conditions[c], seconds, port, database),
                              std::string("player, ") + names[c]);
                if (tv.playState() != MediaPlayer::Playing)
                    throw std::runtime_error("the song ended before the watch did");
                tv.controls.stop();
                window.hide();
                RunEventsFor(500);

                QTemporaryDir folder;
                const QString socket = folder.filePath(QStringLiteral("mpv.socket"));
                QProcess other;
                other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                other.start(QStringLiteral("mpv"),
                            MpvProgramArguments(area, audioOutput.constData())
                                << QStringLiteral("--input-ipc-server=") + socket << song);
                if (!other.waitForStarted())
                    throw std::runtime_error("mpv did not start");
                RunUntilUnderWay([&] { return MpvProgramProperty(socket, "time-pos"); }, "mpv");
                mpv[c].Add(Watch(watch, area, conditions[c], seconds, port, database),
                           std::string("mpv, ") + names[c]);
                const bool stillPlaying = other.state() == QProcess::Running;
                other.kill();
                other.waitForFinished();
                if (!stillPlaying)
                    throw std::runtime_error("mpv ended before the watch did");
            }
        for (int c = 0; c < 3; ++c) {
            const std::string condition = std::string(" (") + names[c] + ")";
            const double limit = mpv[c].longestGapMs + kLateMs;
            PrintLine("TV picture: longest gap between frames drawn" + condition, player[c].frames,
                      Figure(player[c].longestGapMs, "ms"), Figure(mpv[c].longestGapMs, "ms"), "-",
                      "<= the anchor's + 2 frames (" + Figure(limit, "ms") + ")",
                      player[c].longestGapMs <= limit ? "yes" : "no");
            PrintPart("TV picture: frames drawn per second" + condition, player[c].frames,
                      Median(player[c].framesPerSecond), "",
                      Figure(Median(mpv[c].framesPerSecond), ""));
            PrintLine("TV picture: gaps over 2 frame intervals, all watches" + condition,
                      player[c].frames, std::to_string(player[c].lateGaps),
                      std::to_string(mpv[c].lateGaps), "-", "-", "-");
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "picture_smoothness_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
