#include "roomweb/RoomLink.h"

#include "roomweb/RoomAnswers.h"
#include "roomweb/RoomLinkConnection.h"
#include "shared/QueuedCall.h"
#include "shared/SystemFailure.h"

#include <QDateTime>
#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const QString kStatusPoll = QStringLiteral("38#");

int NewStopDescriptor()
{
    const int fd = eventfd(0, EFD_CLOEXEC);
    if (fd < 0)
        RaiseSystemFailure(errno);
    return fd;
}

qint64 MsSince(RoomLink::Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(RoomLink::Clock::now() - start)
        .count();
}

} // namespace

RoomLink::RoomLink(int roomId, const QString& keyText, QObject* parent)
    : QObject(parent)
    , roomId_(roomId)
    , keyText_(keyText)
    , stopFd_(NewStopDescriptor())
    , thread_([this] { Run(); })
{
}

RoomLink::~RoomLink()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    eventfd_write(stopFd_, 1);
    thread_.join();
    close(stopFd_);
}

void RoomLink::SetAddress(const QString& host, quint16 port)
{
    const std::lock_guard lock(mutex_);
    host_ = host;
    port_ = port;
}

void RoomLink::SetPollInterval(int ms)
{
    {
        const std::lock_guard lock(mutex_);
        pollIntervalMs_ = std::max(ms, 0);
    }
    wake_.notify_all();
}

void RoomLink::Send(const QString& command, std::function<void(const RoomExchange&)> done)
{
    Waiting waiting{command, std::move(done), Clock::now()};
    {
        const std::lock_guard lock(mutex_);
        if (int(waiting_.size()) < kMaxWaitingCommands) {
            waiting_.push_back(std::move(waiting));
            wake_.notify_all();
            return;
        }
    }
    RoomExchange refused;
    refused.command = command;
    refused.busy = true;
    refused.problem =
        QStringLiteral("Busy: %1 commands wait for the room already").arg(kMaxWaitingCommands);
    Deliver(std::move(waiting), refused);
}

RoomPoll RoomLink::LastPoll() const
{
    const std::lock_guard lock(mutex_);
    return lastPoll_;
}

void RoomLink::Run()
{
    RoomLinkConnection connection(keyText_, stopFd_);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        connection.SetAddress(host_, port_);
        if (!waiting_.empty()) {
            Waiting next = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            RunCommand(connection, std::move(next));
            lock.lock();
            continue;
        }
        const Clock::time_point pollAt = NextPollAt();
        if (pollAt <= Clock::now()) {
            lock.unlock();
            RunPoll(connection);
            lock.lock();
            continue;
        }
        if (pollAt == Clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, pollAt);
    }
}

void RoomLink::RunCommand(RoomLinkConnection& connection, Waiting waiting)
{
    const Clock::time_point deadline = waiting.sent + kCommandBound;
    RoomExchange exchange;
    exchange.command = waiting.command;
    if (Clock::now() >= deadline) {
        const std::lock_guard lock(mutex_);
        exchange.problem = lastPoll_.answering || lastPoll_.problem.isEmpty()
                               ? QStringLiteral("The room was busy for longer than 4.5 s")
                               : lastPoll_.problem;
    } else {
        const RoomLinkConnection::Outcome outcome = connection.Exchange(waiting.command, deadline);
        exchange.answered = outcome.answered;
        exchange.answer = outcome.answer;
        exchange.problem = outcome.problem;
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        lastPoll_.answering = outcome.answered;
        lastPoll_.problem = outcome.problem;
        if (outcome.answered)
            lastPoll_.lastContactMs = QDateTime::currentMSecsSinceEpoch();
    }
    exchange.elapsedMs = MsSince(waiting.sent);
    Deliver(std::move(waiting), exchange);
}

void RoomLink::RunPoll(RoomLinkConnection& connection)
{
    const Clock::time_point start = Clock::now();
    const RoomLinkConnection::Outcome outcome =
        connection.Exchange(kStatusPoll, start + kCommandBound);
    RoomPoll poll;
    {
        const std::lock_guard lock(mutex_);
        lastPollStart_ = start;
        lastPollEnd_ = Clock::now();
        if (stopping_)
            return;
        poll = lastPoll_;
        poll.problem = outcome.problem;
        poll.answering = false;
        if (outcome.answered) {
            if (const std::optional<StatusAnswer> status = ParseStatusAnswer(outcome.answer)) {
                poll.answering = true;
                poll.lastContactMs = QDateTime::currentMSecsSinceEpoch();
                poll.songId = status->songId;
                poll.length = status->length;
                poll.position = status->position;
                poll.mic = status->mic;
            } else {
                poll.problem = QStringLiteral("The room's answer to the status poll is no status");
            }
        }
        lastPoll_ = poll;
    }
    QueueCall(this, [this, poll] { emit Polled(poll); });
}

RoomLink::Clock::time_point RoomLink::NextPollAt() const
{
    if (pollIntervalMs_ <= 0)
        return Clock::time_point::max();
    if (lastPollStart_ == Clock::time_point())
        return Clock::now();
    const std::chrono::milliseconds interval(pollIntervalMs_);
    // A poll that took longer than the interval is followed by a full interval of rest, so
    // that polls of a room that does not answer never run back to back.
    const Clock::time_point due = lastPollStart_ + interval;
    return due >= lastPollEnd_ ? due : lastPollEnd_ + interval;
}

void RoomLink::Deliver(Waiting waiting, const RoomExchange& exchange)
{
    if (!waiting.done)
        return;
    QueueCall(this, [done = std::move(waiting.done), exchange] { done(exchange); });
}
