/*
 * Runs work from other threads on the thread of a context object, either waited for or just
 * queued. A waited call shares one record between both threads; its flags, changed under its lock,
 * tell whether the work started, ended, was given up or was dropped. Per-thread state marks the
 * running hand-over, and one atomic flag turns away work that has not started.
 */
#include "platform/WindowThread.h"

#include "shared/Failure.h"
#include "shared/QueuedCall.h"

#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<bool> windowThreadClosing{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

thread_local std::function<void()> handOverEnd;
thread_local HandOver runningHandOver = HandOver::None;

// Marks the work this thread runs for another while it lasts.
class RunningAs {
public:
    // The marks nest: when waited work runs an event loop that delivers a queued piece, the mark
    // goes Waited, Queued and back to Waited.
    explicit RunningAs(HandOver kind)
        : outer_(runningHandOver)
    {
        runningHandOver = kind;
    }
    ~RunningAs() { runningHandOver = outer_; }
    RunningAs(const RunningAs&) = delete;
    RunningAs& operator=(const RunningAs&) = delete;

private:
    HandOver outer_;
};

void EndHandOver()
{
    if (handOverEnd)
        handOverEnd();
}

// One piece of work waited for: shared by the waiting thread and the queued call.
struct WaitedCall {
    std::function<void()> work;
    std::mutex lock;
    std::condition_variable finished;
    bool started = false;
    bool abandoned = false;
    bool dropped = false; // the queue let go of it unrun: its context went
    bool done = false;
    std::exception_ptr failure;
};

} // namespace

void RunOnWindowThread(QObject* context, std::function<void()> work)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    auto call = std::make_shared<WaitedCall>();
    call->work = std::move(work);
    // The queued call's last copy goes after it ran, or unrun when its context went first.
    std::shared_ptr<void> unrun(nullptr, [call](void*) {
        {
            std::lock_guard guard(call->lock);
            // This deleter also runs after the work ran normally; started keeps that from counting
            // as dropped.
            if (call->started)
                return;
            call->dropped = true;
        }
        call->finished.notify_all();
    });
    // unrun is moved in, so the waiting thread keeps no copy; one left here would hold the deleter
    // back during the wait.
    QueueCall(context, [call, unrun = std::move(unrun)] {
        {
            std::lock_guard guard(call->lock);
            if (call->abandoned)
                return;
            call->started = true;
        }
        {
            const RunningAs waited(HandOver::Waited);
            try {
                call->work();
            } catch (...) {
                call->failure = std::current_exception();
            }
            EndHandOver();
        }
        {
            std::lock_guard guard(call->lock);
            call->done = true;
        }
        call->finished.notify_all();
    });

    std::unique_lock guard(call->lock);
    while (!call->done) {
        // Setting the closing flag wakes nobody, so the wait ends every 50 ms to look at it.
        call->finished.wait_for(guard, std::chrono::milliseconds(50));
        // Work that has started is waited for even while closing, as it may use the waiting
        // caller's data. Setting abandoned under the lock settles the race: the queued call either
        // sees it and returns, or has already set started.
        if (!call->done && !call->started && windowThreadClosing) {
            call->abandoned = true;
            throw Failure(QStringLiteral("The window is closing"));
        }
        if (call->dropped)
            throw Failure(QStringLiteral("The window is gone"));
    }
    // The failure was stored before done was set under the lock, so it is complete here.
    if (call->failure)
        std::rethrow_exception(call->failure);
}

void PostToWindowThread(QObject* context, std::function<void()> work)
{
    QueueCall(context, [work = std::move(work)] {
        if (windowThreadClosing)
            return;
        const RunningAs queued(HandOver::Queued);
        work();
        EndHandOver();
    });
}

HandOver RunningHandOver()
{
    return runningHandOver;
}

void SetHandOverEnd(std::function<void()> end)
{
    handOverEnd = std::move(end);
}

void SetWindowThreadClosing(bool closing)
{
    windowThreadClosing = closing;
}

bool WindowThreadClosing()
{
    return windowThreadClosing;
}
