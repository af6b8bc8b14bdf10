#pragma once

#include <QObject>
#include <functional>

// Hand-over of work from other threads to the window thread.

// Runs the work on the thread of `context` and waits until it is done; a failure raised there is
// raised here. On that thread itself the work simply runs. While the window thread is closing
// (see below), work that has not started yet is given up with a Failure, so a waiting thread
// never holds up the end of the program; work dropped unrun because `context` went raises one too.
//
// This and PostToWindowThread are the one way that other threads hand work to the window thread:
// both go through QueueCall, marked for ThreadSanitizer, and both end with the hand-over's end.
void RunOnWindowThread(QObject* context, std::function<void()> work);

// Queues the work on the thread of `context` and returns at once; queued pieces of work run in
// the order they were posted. Work for a context that is gone, or that comes to run while the
// window thread is closing, is dropped.
void PostToWindowThread(QObject* context, std::function<void()> work);

// What the calling thread is running now: a piece of work handed over from another thread and
// waited for, one queued, or neither (its own work, also work it handed over to itself).
enum class HandOver { None, Waited, Queued };
HandOver RunningHandOver();

// Work that runs on this thread after each piece of work handed over to it (waited for or
// queued) has run, before a waiting thread goes on: what the window publishes for other threads
// is then as the step left it. Set and cleared on the thread it serves; an empty one clears it.
void SetHandOverEnd(std::function<void()> handOverEnd);

// Set while the window thread takes no work from other threads: while it stops the command
// server, and once the program is ending. Safe from a signal handler (a lock-free store).
void SetWindowThreadClosing(bool closing);
bool WindowThreadClosing();
