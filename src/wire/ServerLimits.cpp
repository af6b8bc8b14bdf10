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

std::optional<QString> RefusalTally::Refused(const QString& address, const QString& reason,
                                             Clock::time_point now)
{
    std::pair key{address, reason};
    if (counts_.size() >= kMostAddresses && !counts_.contains(key))
        key.first = QStringLiteral("other addresses");
    const auto [counted, first] = counts_.try_emplace(key, Count{now + period_, 0});
    if (!first) {
        ++counted->second.since;
        return std::nullopt;
    }
    return QStringLiteral("Refused a connection from %1: %2").arg(key.first, reason);
}

std::vector<QString> RefusalTally::Due(Clock::time_point now)
{
    std::vector<QString> lines;
    for (auto it = counts_.begin(); it != counts_.end();) {
        Count& count = it->second;
        if (count.periodEnds > now) {
            ++it;
            continue;
        }
        if (count.since == 0) {
            it = counts_.erase(it);
            continue;
        }
        lines.push_back(
            QStringLiteral("Refused %1 more connection%2 from %3 in the last minute: %4")
                .arg(QString::number(count.since),
                     count.since == 1 ? QString() : QStringLiteral("s"), it->first.first,
                     it->first.second));
        count = Count{now + period_, 0};
        ++it;
    }
    return lines;
}

std::optional<RefusalTally::Clock::time_point> RefusalTally::NextDue() const
{
    std::optional<Clock::time_point> next;
    for (const auto& [key, count] : counts_)
        if (!next || count.periodEnds < *next)
            next = count.periodEnds;
    return next;
}
