// The audio processor links: frames on a serial line (a pseudo-terminal here) and texts to the
// local hardware service (a loopback listener), byte for byte.
#include "data/Tfmodule.h"
#include "shared/Failure.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Reads until `count` bytes arrived, the other end closed (count < 0: read to the end), or
// nothing came for two seconds.
QByteArray ReadFrom(int fd, qsizetype count)
{
    QByteArray bytes;
    while (count < 0 || bytes.size() < count) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 2000) <= 0)
            break;
        char buffer[256];
        const qsizetype wanted = count < 0
                                     ? qsizetype(sizeof buffer)
                                     : std::min(qsizetype(sizeof buffer), count - bytes.size());
        const ssize_t n = ::read(fd, buffer, size_t(wanted));
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

bool ReadableWithin(int fd, int ms)
{
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, ms) > 0;
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A pseudo-terminal in place of the processor's serial port: the module writes to the slave
// side and the test reads the master side. The test keeps the slave open as well, so that the
// line stays up between the module's opens and its settings can be read back.
class SerialLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        master_ = std::make_unique<Fd>(posix_openpt(O_RDWR | O_NOCTTY));
        ASSERT_GE(master_->get(), 0) << std::strerror(errno);
        ASSERT_EQ(grantpt(master_->get()), 0);
        ASSERT_EQ(unlockpt(master_->get()), 0);
        termios raw{};
        ASSERT_EQ(tcgetattr(master_->get(), &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(master_->get(), TCSANOW, &raw), 0);
        slavePath_ = QString::fromLocal8Bit(ptsname(master_->get()));
        slave_ = std::make_unique<Fd>(::open(ptsname(master_->get()), O_RDWR | O_NOCTTY));
        ASSERT_GE(slave_->get(), 0) << std::strerror(errno);
        // Cooked output and hang-up on close, as a fresh terminal has: the module must switch
        // them off.
        termios cooked{};
        ASSERT_EQ(tcgetattr(slave_->get(), &cooked), 0);
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_cflag =
            (cooked.c_cflag & ~(CSIZE | CLOCAL)) | CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
        cooked.c_iflag |= IXON | IXOFF;
        ASSERT_EQ(tcsetattr(slave_->get(), TCSANOW, &cooked), 0);
    }

    std::unique_ptr<Tfmodule> ModuleOnPort(const QString& device) const
    {
        folder_.WriteSettings(QStringLiteral("DSPType=1\r\n"));
        folder_.WriteFile(
            QStringLiteral("dsp.ini"),
            (QStringLiteral("[DSP]\r\nComPort=") + device + QStringLiteral("\r\n")).toLocal8Bit());
        return std::make_unique<Tfmodule>(folder_.Path());
    }

    TestProgramFolder folder_;
    std::unique_ptr<Fd> master_;
    std::unique_ptr<Fd> slave_;
    QString slavePath_;
};

TEST_F(SerialLink, EachFrameLeavesWholeOn115200EightNoneOneWithoutFlowControl)
{
    const auto module = ModuleOnPort(slavePath_);
    ASSERT_EQ(module->ComPortnya, slavePath_);
    const struct {
        const char* call;
        std::function<void()> send;
        QString frame;
    } cases[] = {
        {"Mic(30)", [&] { module->Mic(30); }, QStringLiteral("7B 7D 01 35 00 1E 7D 7B")},
        {"Mic(150)", [&] { module->Mic(150); }, QStringLiteral("7B 7D 01 35 00 96 7D 7B")},
        {"Mic(256)", [&] { module->Mic(256); }, QStringLiteral("7B 7D 01 35 00 00 7D 7B")},
        {"Mic(10)", [&] { module->Mic(10); }, QStringLiteral("7B 7D 01 35 00 0A 7D 7B")},
        {"Mic(-1)", [&] { module->Mic(-1); }, QStringLiteral("7B 7D 01 35 00 FF 7D 7B")},
        {"Effect(1)", [&] { module->Effect(1); }, QStringLiteral("7B 7D 01 33 01 00 7D 7B")},
        {"Effect(3)", [&] { module->Effect(3); }, QStringLiteral("7B 7D 01 33 01 02 7D 7B")},
        {"Effect(5)", [&] { module->Effect(5); }, QStringLiteral("7B 7D 01 33 01 04 7D 7B")},
        {"Effect(6)", [&] { module->Effect(6); }, QStringLiteral("7B 7D 01 33 01 00 7D 7B")},
        {"Effect(0)", [&] { module->Effect(0); }, QStringLiteral("7B 7D 01 33 01 00 7D 7B")},
    };
    for (const auto& c : cases) {
        c.send();
        EXPECT_EQ(Hex(ReadFrom(master_->get(), 8)), c.frame) << c.call;
    }
    EXPECT_FALSE(ReadableWithin(master_->get(), 200)) << "bytes beyond the last frame";

    termios line{};
    ASSERT_EQ(tcgetattr(slave_->get(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), speed_t(B115200));
    EXPECT_EQ(cfgetispeed(&line), speed_t(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Closing the port leaves DTR and RTS where the module put them (off); no carrier is waited
    // for. The modem lines themselves are not there to read on a pseudo-terminal.
    EXPECT_EQ(line.c_cflag & HUPCL, 0u);
    EXPECT_EQ(line.c_cflag & CLOCAL, tcflag_t(CLOCAL));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u); // a 0x0A level goes out as one byte, not CR LF
}

TEST_F(SerialLink, APortThatFailsIsPassedOverWithoutATrace)
{
    folder_.WriteFile(QStringLiteral("plain-file"), QByteArray());
    const QString devices[] = {
        folder_.Path() + QStringLiteral("no-such-tty"),
        folder_.Path() + QStringLiteral("plain-file"), // not a terminal: nothing is written
        folder_.Path(),                                // a folder
        QString(),                                     // no ComPort in dsp.ini
    };
    const int descriptors = OpenDescriptors();
    for (const QString& device : devices) {
        const auto module = ModuleOnPort(device);
        EXPECT_NO_THROW(module->Mic(30)) << device.toStdString();
        EXPECT_NO_THROW(module->Effect(1)) << device.toStdString();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a failed port was left open";
    EXPECT_EQ(QFile(folder_.Path() + QStringLiteral("plain-file")).size(), 0);
    EXPECT_FALSE(ReadableWithin(master_->get(), 0));
}

// Claims 127.0.0.1:9876, where the module finds the hardware service, for the test's own
// socket: listening or not, no other program can answer in its place.
Fd ClaimHardwarePort()
{
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9876);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ADD_FAILURE() << "cannot take 127.0.0.1:9876 for the test's hardware service ("
                      << std::strerror(errno) << "): stop the program that uses this port";
    return socket;
}

class HardwareLink : public ::testing::Test {
protected:
    void SetUp() override { folder_.WriteSettings(QStringLiteral("DSPType=2\r\n")); }

    TestProgramFolder folder_;
};

TEST_F(HardwareLink, EachTextTravelsAloneOnAConnectionOfItsOwn)
{
    const Fd service = ClaimHardwarePort();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(::listen(service.get(), 8), 0);
    const Tfmodule module(folder_.Path());
    module.SendHardware(QStringLiteral("mc#") + QString::number(35));
    module.SendHardware(QStringLiteral("fx#01"));

    // Both connections wait in the backlog, in the order they were made; each carries one text
    // and ends after it.
    for (const QString& expected : {QStringLiteral("6D 63 23 33 35"), Hex("fx#01")}) {
        ASSERT_TRUE(ReadableWithin(service.get(), 2000))
            << "no connection for " << expected.toStdString();
        const Fd connection(::accept(service.get(), nullptr, nullptr));
        ASSERT_GE(connection.get(), 0) << std::strerror(errno);
        EXPECT_EQ(Hex(ReadFrom(connection.get(), -1)), expected);
        char more;
        EXPECT_TRUE(ReadableWithin(connection.get(), 0) && ::read(connection.get(), &more, 1) == 0)
            << "the connection was not ended after " << expected.toStdString();
    }
    EXPECT_FALSE(ReadableWithin(service.get(), 200)) << "a connection too many";
}

TEST_F(HardwareLink, AServiceThatIsNotListeningRaisesAfterTheSocketIsClosed)
{
    const Fd notListening = ClaimHardwarePort();
    ASSERT_FALSE(HasFailure());
    const Tfmodule module(folder_.Path());
    const int descriptors = OpenDescriptors();
    EXPECT_THROW(module.SendHardware(QStringLiteral("mc#35")), Failure);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the socket was left open";
}

} // namespace
