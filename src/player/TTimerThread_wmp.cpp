#include "player/TTimerThread_wmp.h"

#include "platform/WindowThread.h"

#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::atomic<int> runningThreads{0};
}

// Shared by the window's handle and the thread itself, so either may go first.
struct TTimerThread_wmp::State {
    std::mutex lock;
    std::condition_variable FTickEvent;
    bool stopRequested = false;
    bool finished = false;
    QPointer<QObject> window;
    Tick tick;

    bool StopRequested()
    {
        std::lock_guard guard(lock);
        return stopRequested;
    }
};

TTimerThread_wmp::TTimerThread_wmp(QObject* window, Tick tick)
    : state_(std::make_shared<State>())
{
    state_->window = window;
    state_->tick = std::move(tick);
    ++runningThreads;
    try {
        Start();
    } catch (...) {
        // No thread: nothing will lower the count, and closing must not wait for it.
        --runningThreads;
        throw;
    }
}

void TTimerThread_wmp::Start()
{
    std::thread([state = state_] {
        for (;;) {
            {
                std::unique_lock guard(state->lock);
                if (state->FTickEvent.wait_for(guard, std::chrono::milliseconds(500),
                                               [&] { return state->stopRequested; }))
                    break;
            }
            QObject* window = state->window.data();
            if (!window)
                break;
            // The tick checks the stop request again on the window thread: a stop asked for
            // while the tick waited in the queue means it does not run.
            try {
                RunOnWindowThread(window, [state] {
                    if (!state->StopRequested())
                        state->tick();
                });
            } catch (const std::exception&) {
                // Given up while the window closes, or dropped with it: the loop looks again.
            }
        }
        {
            std::lock_guard guard(state->lock);
            state->finished = true;
        }
        --runningThreads;
    }).detach();
}

TTimerThread_wmp::~TTimerThread_wmp()
{
    FinishThreadExecution();
}

void TTimerThread_wmp::FinishThreadExecution()
{
    {
        std::lock_guard guard(state_->lock);
        state_->stopRequested = true;
    }
    state_->FTickEvent.notify_all();
}

bool TTimerThread_wmp::Finished() const
{
    std::lock_guard guard(state_->lock);
    return state_->finished;
}

int TTimerThread_wmp::Running()
{
    return runningThreads;
}
