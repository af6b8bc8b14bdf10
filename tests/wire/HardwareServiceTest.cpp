// roomctl --hardware-service, the stand-in for the room's hardware service, over real TCP on
// 127.0.0.1 port 9876 (in a network namespace of the test's own): it prints each connection's
// text and is never held by one connection.
#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A connection to the service, or -1 when none could be made.
int ConnectToService()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(9876);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends what the peer takes; false once the peer has closed the connection.
bool SendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n =
            send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0)
            return false;
        sent += n;
    }
    return true;
}

// The service closed (or reset) the connection within five seconds.
bool ClosedByService(int fd)
{
    for (;;) {
        pollfd wait = {fd, POLLIN, 0};
        char buffer[4096];
        if (poll(&wait, 1, 5000) != 1)
            return false;
        if (recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
}

TEST(HardwareService, PrintsEachTextAndCutsConnectionsThatSendTooMuchOrTooLong)
{
    QProcess service;
    service.start(QStringLiteral(ROOMCTL), {QStringLiteral("--hardware-service")});
    ASSERT_TRUE(service.waitForStarted());
    int fd = -1;
    for (int tries = 0; tries < 100 && (fd = ConnectToService()) < 0; ++tries)
        std::this_thread::sleep_for(50ms);
    ASSERT_GE(fd, 0) << "the service never listened";
    EXPECT_TRUE(SendAll(fd, "mc#35"));
    close(fd);

    // A text over the bound: the service cuts it after 4096 bytes without waiting for the end.
    fd = ConnectToService();
    ASSERT_GE(fd, 0);
    SendAll(fd, QByteArray(64 * 1024, 'x'));
    EXPECT_TRUE(ClosedByService(fd));
    close(fd);

    // A connection that stays open holds the service only for its time bound.
    const int silent = ConnectToService();
    ASSERT_GE(silent, 0);
    fd = ConnectToService();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(SendAll(fd, "fx#01"));
    close(fd);
    EXPECT_TRUE(ClosedByService(silent));
    close(silent);

    const QByteArray expected = "mc#35\n" + QByteArray(4096, 'x') + "\n\nfx#01\n";
    QByteArray printed;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (printed.size() < expected.size() && std::chrono::steady_clock::now() < until) {
        service.waitForReadyRead(100);
        printed += service.readAllStandardOutput();
    }
    service.kill();
    service.waitForFinished();
    EXPECT_EQ(printed, expected);
    const QByteArray notes = service.readAllStandardError();
    EXPECT_TRUE(notes.contains("cut: it sent more than 4096 bytes")) << notes.constData();
    EXPECT_TRUE(notes.contains("cut: it did not close within 3 s")) << notes.constData();
}

} // namespace
