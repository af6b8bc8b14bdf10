#pragma once

#include <functional>
#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

// Waiting for the sound server from a caller's thread, with the threaded main loop locked.
// No wait lasts longer than the answer time, so a server that hangs cannot hold up the caller.

namespace pulsecalls {

constexpr int AnswerMilliseconds = 5000;

// Holds the main loop's lock for one exchange with the server.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : loop_(loop)
    {
        pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Waits until `done` holds, the connection fails or the answer time runs out; gives `done`.
// Whatever changes what `done` looks at must signal the loop.
bool WaitFor(pa_threaded_mainloop* loop, pa_context* context, const std::function<bool()>& done);

// Waits for one operation to end and drops it; false when it was cancelled, the connection
// failed or it took too long (it is then cancelled, so its callback no longer runs).
bool Finish(pa_threaded_mainloop* loop, pa_context* context, pa_operation* operation);

} // namespace pulsecalls
