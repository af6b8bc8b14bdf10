// Round-trip time of controller requests with several controllers at once: the status poll
// "38#" and the song's length "33#" (both answered on the connection's thread from the status the
// window published), through the player window's whole request frame, beside a bare echo server
// of the same framing without filters or events (the limit set by TCP on loopback and the
// threads); "38#" also through the command server alone with a trivial handler. The three
// alternate REPEATS times at each level; the round trips of all repeats are pooled, at least
// 2 000 a level and command (each client sends REQUESTS_PER_CLIENT, 0 for enough). Goals: p50 at
// most 2x the echo and p99 at most 3x, at 200 controllers p50 at most 3x. At 10 controllers also
// two commands that change the room, the volume "27#50" and a key step "13#" (a queued step and
// the key it left), p50 at most 3x the echo. Prints table rows (BenchRows.h) and, when a file is
// named, writes each level's distribution of "38#" (window and echo) for the plot.
//
// With SONG_FILE, the room in use instead: the window shown (on the display Qt is given) and
// the song playing in its TV area, with 1, 10 and 50 controllers; the song is started again
// whenever it ended, and a measure during which it did not play throughout is taken again.
//
//   command_round_trip_bench [REQUESTS_PER_CLIENT] [REPEATS] [DISTRIBUTION_FILE] [SONG_FILE]
#include "BenchProgram.h"
#include "BenchRows.h"
#include "RoundTrip.h"
#include "platform/MediaPlayer.h"
#include "shared/SystemFailure.h"
#include "wire/MessageFrame.h"
#include "wire/MessageServer.h"
#include "wire/SocketIo.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads whole frames and writes each back unchanged, one thread per connection.
class EchoServer {
public:
    EchoServer()
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listenFd_, 64) != 0 ||
            getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw Failure(SystemMessage(errno));
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            for (int fd; (fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                TuneConnection(fd, 0);
                connections_.emplace_back([fd] { Echo(fd); });
            }
        });
    }
    ~EchoServer()
    {
        shutdown(listenFd_, SHUT_RDWR);
        acceptor_.join();
        close(listenFd_);
        for (auto& connection : connections_)
            connection.join();
    }
    quint16 Port() const { return port_; }

private:
    static void Echo(int fd)
    {
        try {
            for (;;) {
                QByteArray frame;
                if (ReadExactly(fd, -1, 8, frame, 0) != ReadEnd::Complete)
                    break;
                ReadExactly(fd, -1, MessageFrame::DecodeLength(frame), frame, 0);
                const qsizetype idEnd = frame.size();
                ReadExactly(fd, -1, 8, frame, 0);
                ReadExactly(fd, -1, MessageFrame::DecodeLength(frame.mid(idEnd)), frame, 0);
                WriteAll(fd, frame);
            }
        } catch (const std::exception&) {
        }
        close(fd);
    }

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::thread acceptor_;
    std::list<std::thread> connections_;
};

// Starts the song when it does not play; raises when it will not.
void KeepPlaying(MediaPlayer& player, const QString& song)
{
    if (player.playState() == MediaPlayer::Playing)
        return;
    player.setURL(song);
    player.controls.play();
    if (!RunEventsUntil([&] { return player.playState() == MediaPlayer::Playing; }, 10000))
        throw std::runtime_error("the song does not play");
    RunEventsFor(500); // past the first frames' decoding
}

void AddTo(Samples& to, const Samples& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

std::string Level(int clients, const char* command)
{
    return std::to_string(clients) + " controller" + (clients > 1 ? "s" : "") + ", \"" + command +
           "\" round trip";
}

void WriteDistribution(std::ofstream& out, Samples times)
{
    std::sort(times.begin(), times.end());
    for (int percent = 0; percent <= 100; ++percent)
        out << times.at(std::min(times.size() - 1, times.size() * percent / 100)) << ' ' << percent
            << '\n';
    out << "\n\n";
}

} // namespace

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    try {
        const int perClient = CountArgument(argc, argv, 1, 0); // 0: enough for the level
        const int repeats = CountArgument(argc, argv, 2, 3);
        std::ofstream distribution;
        if (argc > 3 && *argv[3])
            distribution.open(argv[3]);
        const QString song = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
        const bool inUse = !song.isEmpty();

        BenchWindow player;
        MediaPlayer& tv = *player.window->wmp;
        if (inUse) {
            player.window->show();
            RunEventsFor(1000);
        }
        MessageServer server;
        server.KeyText = kBenchKey;
        server.MaxConnectionsPerPeer = 255; // its controllers all connect from this PC's address
        server.OnExecuteRequest = [](const QString&, const Message&, Message& response) {
            response.ID = QStringLiteral("99#");
            response.Data.WriteText(QStringLiteral("String"), response.ID);
        };
        server.Start();
        EchoServer echo;

        // The window's round trips of one command; in use, only runs the song played through.
        const auto windowTimes = [&](int clients, int requests, const QString& command) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (inUse)
                    KeepPlaying(tv, song);
                Samples times = ServingWindowTimes(player.Port(), clients, requests, command);
                if (!inUse || tv.playState() == MediaPlayer::Playing)
                    return times;
            }
            throw std::runtime_error("the song kept ending during the measure");
        };

        const std::vector<int> levels =
            inUse ? std::vector<int>{1, 10, 50} : std::vector<int>{1, 10, 50, 200};
        const std::string where = inUse ? ", window shown, a song playing" : "";
        for (const int clients : levels) {
            const int requests =
                perClient > 0 ? perClient : std::max(20, (2000 + clients - 1) / clients);
            const bool changing = clients == 10;
            Samples status, length, volume, key, alone, bare;
            for (int repeat = 0; repeat < repeats; ++repeat) {
                AddTo(status, windowTimes(clients, requests, QStringLiteral("38#")));
                AddTo(length, windowTimes(clients, requests, QStringLiteral("33#")));
                if (changing) {
                    AddTo(volume, windowTimes(clients, requests, QStringLiteral("27#50")));
                    AddTo(key, windowTimes(clients, requests, QStringLiteral("13#")));
                }
                AddTo(bare, RoundTripTimes(echo.Port(), clients, requests));
                if (!inUse)
                    AddTo(alone, RoundTripTimes(server.Port(), clients, requests));
            }
            for (const auto& [command, times] : {std::pair{"38#", &status}, {"33#", &length}}) {
                const std::string level = Level(clients, command) + where;
                PrintRow(level + " p50", times->size(), Median(*times), Median(bare), "us",
                         clients >= 200 ? 3.0 : 2.0);
                const double p99 = Percentile(*times, 99);
                const double bareP99 = Percentile(bare, 99);
                if (clients >= 200)
                    PrintLine(level + " p99", times->size(), Figure(p99, "us"),
                              Figure(bareP99, "us"), RatioText(p99, bareP99), "-", "-");
                else
                    PrintRow(level + " p99", times->size(), p99, bareP99, "us", 3.0);
            }
            if (changing)
                for (const auto& [command, times] : {std::pair{"27#50", &volume}, {"13#", &key}})
                    PrintRow(Level(clients, command) + where + " p50", times->size(),
                             Median(*times), Median(bare), "us", 3.0);
            if (!inUse)
                PrintPart(Level(clients, "38#") + " p50, command server alone", alone.size(),
                          Median(alone), "us");
            if (distribution.is_open()) {
                WriteDistribution(distribution, status);
                WriteDistribution(distribution, bare);
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "command_round_trip_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
