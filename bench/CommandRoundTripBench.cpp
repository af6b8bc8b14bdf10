// Round-trip time of one controller request ("38#") with 1, 10, 50 and 200 controllers at once,
// three ways: through the player window's whole request frame (logging, counting, the split,
// the steps run on the window thread, the history line), through the command server alone with
// a trivial handler, and through a bare echo server of the same framing without filters or
// events (the limit set by TCP on loopback and the threads). The three alternate REPEATS times
// at each level; the round trips of all repeats are pooled. Prints table rows (BenchRows.h) and,
// when a file is named, writes each level's distribution (window and echo) for the plot.
//
//   command_round_trip_bench [REQUESTS_PER_CLIENT] [REPEATS] [DISTRIBUTION_FILE]
#include "BenchProgram.h"
#include "BenchRows.h"
#include "RoundTrip.h"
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

} // namespace

int main(int argc, char* argv[])
{
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    const int perClient = argc > 1 ? std::max(10, std::atoi(argv[1])) : 0;

    BenchWindow player;

    MessageServer server;
    server.KeyText = kBenchKey;
    server.OnExecuteRequest = [](const QString&, const Message&, Message& response) {
        response.ID = QStringLiteral("99#");
        response.Data.WriteText(QStringLiteral("String"), response.ID);
    };
    server.Start();
    EchoServer echo;

    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::ofstream distribution;
    if (argc > 3)
        distribution.open(argv[3]);

    for (const int clients : {1, 10, 50, 200}) {
        const int requests = perClient > 0 ? perClient : std::max(100, 4000 / clients);
        Samples window, alone, bare;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            const auto add = [](Samples& to, const Samples& from) {
                to.insert(to.end(), from.begin(), from.end());
            };
            add(window, ServingWindowTimes(player.Port(), clients, requests));
            add(bare, RoundTripTimes(echo.Port(), clients, requests));
            add(alone, RoundTripTimes(server.Port(), clients, requests));
        }
        const std::string level = std::to_string(clients) + " controller" +
                                  (clients > 1 ? "s" : "") + ", \"38#\" round trip";
        PrintRow(level + " p50", Median(window), Median(bare), "us", 2.0);
        PrintRow(level + " p99", Percentile(window, 99), Percentile(bare, 99), "us", 2.0);
        PrintPart(level + " p50, command server alone", Median(alone), "us");
        if (distribution.is_open())
            for (Samples* times : {&window, &bare}) {
                std::sort(times->begin(), times->end());
                for (int percent = 0; percent <= 100; ++percent)
                    distribution << times->at(
                                        std::min(times->size() - 1, times->size() * percent / 100))
                                 << ' ' << percent << '\n';
                distribution << "\n\n";
            }
    }
    return 0;
}
