#pragma once

#include <QElapsedTimer>
#include <QTimer>

// A room whose song start found the database server silent tries its queue again by itself once
// the server answers. This is the wait's state: whether the room waits, since when, the timer of
// its looks at the server and whether a look is on its way. One outage is one wait, however many
// looks it takes. Window thread only.
class QueueRetry {
public:
    static constexpr int kIntervalMs = 3000; // between two looks at the server

    QueueRetry() { timer_.setInterval(kIntervalMs); }

    // Starts waiting; false when the room was waiting already (the outage is the same one).
    bool Begin()
    {
        if (waiting_)
            return false;
        waiting_ = true;
        looking_ = false;
        since_.start();
        timer_.start();
        return true;
    }
    void End()
    {
        waiting_ = false;
        looking_ = false;
        timer_.stop();
    }
    bool Waiting() const { return waiting_; }
    qint64 WaitedSeconds() const { return waiting_ ? since_.elapsed() / 1000 : 0; }

    // Times the looks while the room waits.
    QTimer& Timer() { return timer_; }
    // A look at the server is on its way: the next one waits for its answer.
    bool Looking() const { return looking_; }
    void SetLooking(bool looking) { looking_ = looking; }

private:
    bool waiting_ = false;
    bool looking_ = false;
    QElapsedTimer since_;
    QTimer timer_;
};
