// Round-trip time of one controller request ("38#") with 1, 10 and 50 clients at once, three ways:
// through the player window's whole request frame (logging, counting, the split, the steps run
// on the window thread, the history line), through the command server alone with a trivial
// handler, and through a bare echo server of the same framing without filters or events (the
// limit set by TCP on loopback and the threads). Prints p50 and p99 in microseconds and the
// ratios to the echo server.
//
//   command_round_trip_bench [REQUESTS_PER_CLIENT]
#include "RoundTrip.h"
#include "shared/SystemFailure.h"
#include "wire/MessageFrame.h"
#include "wire/MessageServer.h"
#include "wire/SocketIo.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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

    std::printf("clients  window p50/p99 us  server p50/p99 us  echo p50/p99 us  "
                "window/echo p50/p99  server/echo p50/p99\n");
    for (const int clients : {1, 10, 50}) {
        const int requests = perClient > 0 ? perClient : std::max(200, 4000 / clients);
        const Percentiles frame = MeasureServingWindow(player.Port(), clients, requests);
        const Percentiles full = MeasureRoundTrips(server.Port(), clients, requests);
        const Percentiles bare = MeasureRoundTrips(echo.Port(), clients, requests);
        std::printf("%7d  %8.1f /%8.1f  %8.1f /%8.1f  %7.1f /%7.1f  %8.2f /%6.2f  %8.2f /%6.2f\n",
                    clients, frame.p50, frame.p99, full.p50, full.p99, bare.p50, bare.p99,
                    frame.p50 / bare.p50, frame.p99 / bare.p99, full.p50 / bare.p50,
                    full.p99 / bare.p99);
    }
    return 0;
}
