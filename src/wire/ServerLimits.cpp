/*
 * Three independent limits on what connections may use up: a growing pause after failed accepts, a
 * reserve descriptor spent to turn a connection away, and one atomic byte count shared by the
 * messages being read. A message's share asks that count only for its growth and its destructor
 * gives back the total it obtained.
 */
#include "wire/ServerLimits.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kFirstPauseMs = 50;
constexpr int kLongestPauseMs = 1000;

int OpenSpare()
{
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

void AcceptBackoff::Failed()
{
    // Repeated failures give 50, 100, 200, 400, 800 and then 1000 ms.
    pauseMs_ = pauseMs_ == 0 ? kFirstPauseMs : std::min(pauseMs_ * 2, kLongestPauseMs);
    pausing_ = true;
}

void AcceptBackoff::Succeeded()
{
    pauseMs_ = 0;
    pausing_ = false;
}

SpareDescriptor::SpareDescriptor()
    : fd_(OpenSpare())
{
}

SpareDescriptor::~SpareDescriptor()
{
    if (fd_ >= 0)
        close(fd_);
}

bool SpareDescriptor::CloseOneWaiting(int listenFd)
{
    if (fd_ < 0)
        fd_ = OpenSpare(); // given away earlier and not taken back then
    if (fd_ < 0)
        return false;
    close(fd_);
    const int waiting = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (waiting >= 0)
        close(waiting);
    fd_ = OpenSpare();
    return waiting >= 0;
}

bool UnfinishedBytes::TryHold(qint64 bytes)
{
    qint64 held = held_.load();
    do {
        // Subtracting from the limit avoids the overflow that held + bytes could have. A failed
        // exchange reloads `held`, so the bound is tested again.
        if (bytes > limit_ - held)
            return false;
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
}

bool MessageShare::Cover(qint64 messageBytes)
{
    if (messageBytes <= kAlwaysAdmittedBytes || messageBytes <= held_)
        return true;
    if (!pool_.TryHold(messageBytes - held_))
        return false;
    held_ = messageBytes;
    return true;
}
