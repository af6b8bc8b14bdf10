/*
 * Opens the controlling side of a pseudo-terminal in raw mode and collects what is written to the
 * device; if setup fails, other_ is -1 and path_ stays empty.
 */
#include "support/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    other_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (other_ < 0)
        return;
    termios raw{};
    if (grantpt(other_) != 0 || unlockpt(other_) != 0 || tcgetattr(other_, &raw) != 0) {
        CloseOtherEnd();
        return;
    }
    cfmakeraw(&raw);
    tcsetattr(other_, TCSANOW, &raw);
    path_ = QString::fromLocal8Bit(ptsname(other_));
}

PseudoTerminal::~PseudoTerminal()
{
    CloseOtherEnd();
}

QByteArray PseudoTerminal::Received(int quietMs)
{
    QByteArray bytes;
    pollfd ready{other_, POLLIN, 0};
    char buffer[64];
    // The wait restarts after each read: with 300 ms, bytes sent 100 ms apart come back together.
    for (ssize_t n; poll(&ready, 1, quietMs) > 0 && (n = read(other_, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

void PseudoTerminal::CloseOtherEnd()
{
    if (other_ >= 0)
        close(other_);
    other_ = -1;
}
