// Round-trip time of one controller request ("38#") with 1, 10 and 50 clients at once, three ways:
// through the player window's whole request frame (logging, counting, the split, the steps run
// on the window thread, the history line), through the command server alone with a trivial
// handler, and through a bare echo server of the same framing without filters or events (the
// limit set by TCP on loopback and the threads). Prints p50 and p99 in microseconds and the
// ratios to the echo server.
//
//   command_round_trip_bench [REQUESTS_PER_CLIENT]
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "player/Tfplayer.h"
#include "remote/ControllerClient.h"
#include "remote/MessageFrame.h"
#include "remote/MessageServer.h"
#include "remote/SocketIo.h"

#include <QApplication>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kKey = QStringLiteral("ZvRoomCtl2026");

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

struct Percentiles {
    double p50;
    double p99;
};

// Every client sends `requests` commands one after the other; all clients run at once.
Percentiles Measure(quint16 port, int clients, int requests)
{
    std::vector<std::vector<double>> times(clients);
    std::vector<std::thread> threads;
    std::atomic<int> ready = 0;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            ControllerClient client(kKey, 10000);
            client.Connect(QStringLiteral("127.0.0.1"), port);
            for (int i = 0; i < 20; ++i)
                client.Command(QStringLiteral("38#"));
            ++ready;
            while (ready < clients)
                std::this_thread::yield();
            for (int i = 0; i < requests; ++i) {
                const auto start = std::chrono::steady_clock::now();
                client.Command(QStringLiteral("38#"));
                times[c].push_back(std::chrono::duration<double, std::micro>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<double> all;
    for (const auto& client : times)
        all.insert(all.end(), client.begin(), client.end());
    std::sort(all.begin(), all.end());
    return {all[all.size() / 2], all[std::min(all.size() - 1, all.size() * 99 / 100)]};
}

// Measures while this (the window) thread keeps serving the window's share of each request.
Percentiles MeasureServingWindow(quint16 port, int clients, int requests)
{
    std::atomic<bool> done = false;
    auto result = std::async(std::launch::async, [&] {
        const Percentiles measured = Measure(port, clients, requests);
        done = true;
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection); // wakes the loop below
        return measured;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result.get();
}

quint16 FreePort()
{
    MessageServer probe;
    probe.Start();
    const quint16 port = probe.Port();
    probe.Stop();
    return port;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int perClient = argc > 1 ? std::max(10, std::atoi(argv[1])) : 0;

    // A player window whose settings point at loopback; "38#" needs no database.
    SetMessageBoxAnswerer([](MessageBoxKind, const QString&) { return false; });
    QTemporaryDir folder;
    QFile settings(folder.filePath(QStringLiteral("setting.ini")));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n[Transaksi]\n"
                   "ServerTransaksi=127.0.0.1\n[Linux]\nAudioOutput=null\n");
    settings.close();
    Tfmodule module(folder.path());
    Tfplayer window(module);
    window.TimerPreparation->stop();
    window.Sys_Port->setValue(FreePort());
    window.KonekPortOrPipe();

    MessageServer server;
    server.KeyText = kKey;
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
        const Percentiles frame = MeasureServingWindow(window.Sys_Port->value(), clients, requests);
        const Percentiles full = Measure(server.Port(), clients, requests);
        const Percentiles bare = Measure(echo.Port(), clients, requests);
        std::printf("%7d  %8.1f /%8.1f  %8.1f /%8.1f  %7.1f /%7.1f  %8.2f /%6.2f  %8.2f /%6.2f\n",
                    clients, frame.p50, frame.p99, full.p50, full.p99, bare.p50, bare.p99,
                    frame.p50 / bare.p50, frame.p99 / bare.p99, full.p50 / bare.p50,
                    full.p99 / bare.p99);
    }
    return 0;
}
