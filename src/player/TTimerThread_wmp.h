#pragma once

#include <QObject>
#include <functional>
#include <memory>

// The playback clock: a thread that wakes every 500 ms and hands one tick to the window thread,
// waiting until the window thread has run it. It starts running when created and ends by itself
// once asked to stop; the window thread never waits for it.
class TTimerThread_wmp {
public:
    using Tick = std::function<void()>;

    // `window` is the window-thread object the ticks run on. Raises when the thread cannot be
    // created (the clock then does not count as running).
    TTimerThread_wmp(QObject* window, Tick tick);
    ~TTimerThread_wmp();
    TTimerThread_wmp(const TTimerThread_wmp&) = delete;
    TTimerThread_wmp& operator=(const TTimerThread_wmp&) = delete;

    // Asks the thread to stop and returns at once; no tick runs after this returns, even one
    // the thread has already handed over. Safe from inside a tick.
    void FinishThreadExecution();
    bool Finished() const; // the thread has left its loop

    // Clock threads whose loop is still running, in the whole program.
    static int Running();

private:
    void Start(); // raises when the thread cannot be created
    struct State;
    std::shared_ptr<State> state_;
};
