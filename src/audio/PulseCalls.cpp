/*
 * Puts a calling thread to sleep on the threaded main loop until a callback signals it. Finish
 * builds on WaitFor, and a timer event on the same loop wakes the sleeper when nothing else does.
 * The caller must hold the loop's lock, which the wait releases while it sleeps.
 */
#include "audio/PulseCalls.h"

#include <pulse/timeval.h>

namespace pulsecalls {

namespace {

struct AnswerTimer {
    pa_threaded_mainloop* loop;
    bool expired = false;
};

void OnAnswerTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* data)
{
    auto* timer = static_cast<AnswerTimer*>(data);
    timer->expired = true;
    pa_threaded_mainloop_signal(timer->loop, 0);
}

void SignalLoop(pa_operation*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

} // namespace

bool WaitFor(pa_threaded_mainloop* loop, pa_context* context, const std::function<bool()>& done)
{
    AnswerTimer timer{loop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(AnswerMilliseconds) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(api, &when, OnAnswerTimer, &timer);
    // A signal may concern something else, so the conditions are tested again after each one.
    while (!done() && !timer.expired && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        pa_threaded_mainloop_wait(loop);
    // The event points to the local timer, so it must go before this returns.
    api->time_free(event);
    return done();
}

bool Finish(pa_threaded_mainloop* loop, pa_context* context, pa_operation* operation)
{
    if (!operation)
        return false;
    pa_operation_set_state_callback(operation, SignalLoop, loop);
    const bool ended = WaitFor(loop, context, [operation] {
        return pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
    });
    if (!ended)
        pa_operation_cancel(operation);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

} // namespace pulsecalls
