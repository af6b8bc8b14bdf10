/*
 * Runs posted jobs in order on one thread, started by the first Post; lock_ guards the queue and
 * the stop flag, and wake_ announces changes to both.
 */
#include "player/PlaybackCalls.h"

#include <chrono>

PlaybackCalls::~PlaybackCalls()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        queue_.clear();
    }
    // Without this, join would wait for the running database call to answer or time out.
    stopped_.Give();
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PlaybackCalls::Post(const QString& connectionString, Job job)
{
    std::lock_guard guard(lock_);
    if (stopping_)
        return;
    queue_.push_back({connectionString, std::move(job)});
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
    wake_.notify_all();
}

bool PlaybackCalls::Pause(int milliseconds)
{
    std::unique_lock guard(lock_);
    // A Post also notifies wake_; the predicate keeps that from cutting the pause short.
    return !wake_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                           [this] { return stopping_; });
}

void PlaybackCalls::Run()
{
    const WatchedDbCancellation stopping(stopped_);
    for (;;) {
        Queued next;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                break;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        catalogue_.LoginPrompt = false;
        catalogue_.SetConnectionString(next.connectionString);
        // lock_ is free here, so Post does not wait for a running job.
        next.job(catalogue_);
    }
    catalogue_.Close();
}
