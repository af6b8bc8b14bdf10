#include "platform/SerialPort.h"

#include "shared/Failure.h"
#include "shared/SystemFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Lines without modem signals (USB bridges without them, pseudo-terminals) refuse this; there
// is nothing to hold off then.
void DropDtrAndRts(int fd)
{
    int modemLines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &modemLines);
}

// HUPCL stays off so that closing the port leaves the modem lines alone.
void SetLine(int fd)
{
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        RaiseSystemFailure(errno);
    cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, B115200) != 0 || cfsetospeed(&line, B115200) != 0 ||
        tcsetattr(fd, TCSANOW, &line) != 0)
        RaiseSystemFailure(errno);
}

} // namespace

SerialPort::~SerialPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SerialPort::Open()
{
    if (fd_ >= 0)
        return;
    // Opened without blocking so that a line without carrier does not hold the open; writes
    // block again once the line is set up.
    const QByteArray path = DeviceName.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        RaiseSystemFailure(errno);
    try {
        if (!isatty(fd))
            RaiseSystemFailure(errno);
        // The kernel raises DTR and RTS inside open() on a line whose speed is not 0 baud; they
        // are dropped at once, and again after the settings, since some drivers raise them
        // when the speed changes from 0 baud.
        DropDtrAndRts(fd);
        SetLine(fd);
        DropDtrAndRts(fd);
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            RaiseSystemFailure(errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    fd_ = fd;
}

void SerialPort::Write(const QByteArray& bytes)
{
    if (fd_ < 0)
        throw Failure(QStringLiteral("The serial port is not open"));
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseSystemFailure(errno);
        sent += n;
    }
}

void SerialPort::Close()
{
    if (fd_ < 0)
        return;
    int drained;
    do
        drained = tcdrain(fd_);
    while (drained != 0 && errno == EINTR);
    const int drainError = errno;
    ::close(fd_);
    fd_ = -1;
    if (drained != 0)
        RaiseSystemFailure(drainError);
}
