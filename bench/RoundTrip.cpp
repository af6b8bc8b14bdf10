/*
 * Times commands to a room's controller port and sets up a player window for them to reach. Each
 * client is a thread with its own connection, and their times are gathered into one list in
 * microseconds. When the server lives in a window of this process, the ServingWindow variants move
 * the clients to a worker thread and keep the caller's event loop turning, so the window can
 * answer. BenchWindow writes its folder of pictures and settings first, then builds the program on
 * it and has it listen on a free port.
 */
#include "RoundTrip.h"

#include "BenchRows.h"
#include "wire/ControllerClient.h"
#include "wire/MessageServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

Percentiles PercentilesOf(const std::vector<double>& times)
{
    return {Median(times), Percentile(times, 99)};
}

} // namespace

Percentiles MeasureRoundTrips(quint16 port, int clients, int requests, const QString& command)
{
    return PercentilesOf(RoundTripTimes(port, clients, requests, command));
}

std::vector<double> RoundTripTimes(quint16 port, int clients, int requests, const QString& command)
{
    // One list per client, all made before the threads start, so each thread writes to its own
    // without a lock.
    std::vector<std::vector<double>> times(clients);
    std::vector<std::thread> threads;
    std::atomic<int> ready = 0;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            ControllerClient client(kBenchKey, 10000);
            client.Connect(QStringLiteral("127.0.0.1"), port);
            // Twenty untimed commands warm up the connection before the measurement.
            for (int i = 0; i < 20; ++i)
                client.Command(command);
            ++ready;
            // Holds each client until the last has warmed up, so the timed commands of all of them
            // overlap.
            while (ready < clients)
                std::this_thread::yield();
            // Room is reserved up front so that the list does not reallocate between timed
            // commands.
            times[c].reserve(size_t(requests));
            for (int i = 0; i < requests; ++i) {
                const auto start = std::chrono::steady_clock::now();
                client.Command(command);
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
    return all;
}

Percentiles MeasureServingWindow(quint16 port, int clients, int requests, const QString& command)
{
    return PercentilesOf(ServingWindowTimes(port, clients, requests, command));
}

// Call it on the application's thread: processEvents serves the thread it is called on, and the
// waking call is queued to qApp.
std::vector<double> ServingWindowTimes(quint16 port, int clients, int requests,
                                       const QString& command)
{
    std::atomic<bool> done = false;
    auto result = std::async(std::launch::async, [&] {
        std::vector<double> measured = RoundTripTimes(port, clients, requests, command);
        // Set before the waking call is queued. The other way round, the loop could handle that
        // call, still see false and go back to waiting with nothing left to wake it.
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
    // Read while the probe is still running; it is then stopped so that the caller can use the
    // port.
    const quint16 port = probe.Port();
    probe.Stop();
    return port;
}

namespace {

void WritePicture(const QString& path, QColor colour, const char* format)
{
    // QImage::save does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path, format))
        throw Failure(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

// playerSettings goes inside the [PlayerKaraoke] section, so it should hold plain key=value lines.
BenchWindow::BenchWindow(const QByteArray& playerSettings)
{
    const QString gambar = folder.filePath(QStringLiteral("tools/gambar/"));
    const QString promo = folder.filePath(QStringLiteral("promo/"));
    WritePicture(gambar + QStringLiteral("listatas.png"), Qt::darkBlue, "PNG");
    WritePicture(gambar + QStringLiteral("switch.jpg"), Qt::darkGreen, "JPG");
    WritePicture(gambar + QStringLiteral("switch1.jpg"), Qt::darkRed, "JPG");
    WritePicture(promo + QStringLiteral("a.png"), Qt::red, "PNG");
    WritePicture(promo + QStringLiteral("b.png"), Qt::blue, "PNG");
    // The pictures written above have already created the folder this copy goes into.
    QFile::copy(QStringLiteral(ROOMPLAYER_PICTURES "/loading.gif"),
                gambar + QStringLiteral("loading.gif"));
    QFile settings(folder.filePath(QStringLiteral("setting.ini")));
    if (!settings.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("cannot write %1").arg(settings.fileName()));
    // The benches' controllers all connect from this PC's one address, up to 200 at once,
    // where a venue's come from a device each: one address may hold all but one connection.
    settings.write("[PlayerKaraoke]\nServerLaguHost=127.0.0.1\n" + playerSettings +
                   "\n[Transaksi]\nServerTransaksi=127.0.0.1\n[CommandServer]\n"
                   "MaxConnectionsPerPeer=255\n[Linux]\nAudioOutput=null\nPromoFolder=" +
                   promo.toUtf8() + "\n");
    // Closing writes out the buffered text before the program is given the folder.
    settings.close();
    program = std::make_unique<ProgramWindow>(folder.path());
    // Points into the object that program owns, so it is valid only as long as that lives.
    window = &program->window;
    const QStringList failed = window->MemLog.Lines().filter(QStringLiteral("=>Create "));
    if (!failed.isEmpty())
        throw Failure(failed.first());
    // The port is set before the call that opens it, and Port() later reads it back from the same
    // box.
    window->Sys_Port->setValue(FreePort());
    window->KonekPortOrPipe();
}

quint16 BenchWindow::Port() const
{
    return quint16(window->Sys_Port->value());
}
