/*
 * Runs stored procedure calls on a small pool of threads and hands each outcome back to a Qt
 * thread. Call puts a job with a deadline into a bounded queue and starts threads as the need
 * grows. Work takes jobs from its front, Run turns the database's answer or exception into an
 * outcome, and Deliver queues the callback to the job's context. While calls run, lock_ guards the
 * queue, the idle count, the thread list and the stopping flag.
 */
#include "roomweb/VenueDatabase.h"

#include "shared/Failure.h"
#include "shared/QueuedCall.h"

#include <algorithm>

namespace {

VenueDbOutcome Busy()
{
    VenueDbOutcome outcome;
    outcome.busy = true;
    outcome.problem = QStringLiteral("busy");
    return outcome;
}

// The procedures signal their refusals as "<procedure>: <reason>"; the server's own errors
// never start with the procedure's name.
bool IsRefusal(const QString& message, const QString& procedure)
{
    return message.startsWith(procedure + QLatin1String(": "), Qt::CaseInsensitive);
}

} // namespace

VenueDatabase::VenueDatabase(const QString& connectionString, int connections, QObject* parent)
    : QObject(parent)
    , connectionString_(connectionString)
    , maxThreads_(std::clamp(connections, 1, kMaxConnections))
{
}

VenueDatabase::~VenueDatabase()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        waiting_.clear();
    }
    // Given after stopping_ is set, so that a thread whose database wait is cut short finds the
    // flag in Deliver and drops its outcome.
    stopped_.Give();
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    // Outcomes already queued to this object are dropped with it.
}

void VenueDatabase::Call(const ProcedureCall& call, std::function<void(const VenueDbOutcome&)> done,
                         int timeoutSeconds, QObject* context)
{
    if (!context)
        context = this;
    {
        std::lock_guard guard(lock_);
        if (qsizetype(waiting_.size()) < kMaxWaiting) {
            const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, timeoutSeconds));
            waiting_.push_back(Job{call, std::move(done), deadline, context});
            // A thread is added only when jobs outnumber idle threads: with one idle, a first job
            // adds none, but a second one queued before that thread wakes does, up to maxThreads_.
            if (qsizetype(waiting_.size()) > idle_ && int(threads_.size()) < maxThreads_)
                threads_.emplace_back([this] { Work(); });
            wake_.notify_one();
            return;
        }
    }
    // Reached only when the queue was full, so `done` has not been moved from yet.
    QueueCall(context, [done = std::move(done)] { done(Busy()); });
}

void VenueDatabase::Work()
{
    const WatchedDbCancellation watched(stopped_);
    DbConnection session;
    session.SetConnectionString(connectionString_);
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            ++idle_;
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            --idle_;
            if (stopping_)
                break;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // A job past its deadline is answered as busy without touching the session.
        VenueDbOutcome outcome = Clock::now() >= job.deadline ? Busy() : Run(session, job);
        Deliver(std::move(job), std::move(outcome));
    }
    session.Close();
}

VenueDbOutcome VenueDatabase::Run(DbConnection& session, const Job& job)
{
    VenueDbOutcome outcome;
    DbRunOptions options;
    // Rounded up, so 1.2 seconds left become 2; the lower bound of 1 covers a deadline that passes
    // just before this line.
    const auto left = std::chrono::ceil<std::chrono::seconds>(job.deadline - Clock::now());
    options.timeoutSeconds = std::max(1, int(left.count()));
    try {
        outcome.result = session.Run(job.call, options);
        outcome.ok = true;
    } catch (const std::exception& failure) {
        outcome.problem = FailureMessage(failure);
        outcome.noAnswer = IsNoAnswer(failure);
        outcome.refused = !outcome.noAnswer && IsRefusal(outcome.problem, job.call.name);
        // A refusal leaves the session as it was; after anything else the next call opens a
        // fresh one.
        if (!outcome.refused)
            session.Close();
    }
    return outcome;
}

void VenueDatabase::Deliver(Job job, VenueDbOutcome outcome)
{
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return;
    }
    QueueCall(job.context,
              [done = std::move(job.done), outcome = std::move(outcome)] { done(outcome); });
}
