#pragma once

#include <chrono>

typedef struct st_mysql MYSQL;

// Every wait of a database session (for the server to accept, to answer, to take what is sent)
// goes through this module instead of the client library's own poll. A wait then also ends when
// the operation's time has run out, or at once when the database calls are cancelled, so that a
// server that stopped answering holds a call only for its bound and never holds up the end of
// the program.

// Routes the waits of a session that has not connected yet through this module.
void RouteSessionWaits(MYSQL* mysql);

// A cancellation that stays given once given: every wait that watches it ends at once, now and
// later. Give is safe from any thread and from a signal handler.
class DbCancellation {
public:
    DbCancellation();
    ~DbCancellation();
    DbCancellation(const DbCancellation&) = delete;
    DbCancellation& operator=(const DbCancellation&) = delete;

    void Give();     // async-signal-safe
    void Withdraw(); // later waits run normally again
    bool Given() const;
    int Descriptor() const { return fd_; }

private:
    int fd_;
};

// The end of the program: every database wait of the process watches it. Given on a stop
// request (the termination signal), so that a call waiting for a server that does not answer
// ends at once and the program can write its log and end.
DbCancellation& ProgramEndCancellation();

// True when the calling thread's database calls are cancelled: the program is ending, or a
// cancellation the thread watches is given.
bool DbCallsCancelled();

// While it lives, the database waits of the creating thread also watch `cancellation` (a worker
// thread that is stopped from another thread, or a window that is being destroyed). When several
// live on one thread, the newest is watched.
class WatchedDbCancellation {
public:
    explicit WatchedDbCancellation(const DbCancellation& cancellation);
    ~WatchedDbCancellation();
    WatchedDbCancellation(const WatchedDbCancellation&) = delete;
    WatchedDbCancellation& operator=(const WatchedDbCancellation&) = delete;

private:
    const DbCancellation* previous_;
};

// One operation on a session (opening it, one call, closing it), on the creating thread: its
// waits end when `seconds` have passed since its start (0: no bound of its own) or when a
// cancellation is given. Afterwards it tells which of the two ended it, if any.
class DbWaitScope {
public:
    explicit DbWaitScope(int seconds);
    ~DbWaitScope();
    DbWaitScope(const DbWaitScope&) = delete;
    DbWaitScope& operator=(const DbWaitScope&) = delete;

    bool TimedOut() const { return timedOut_; }
    bool Cancelled() const { return cancelled_; }

    // The wait of every session: until the socket is ready (a result > 0), the time of the
    // thread's operation or the library's own (`libraryTimeoutMs` > 0) has passed (0), or a
    // cancellation is given (-1, errno ECANCELED).
    static int WaitOnSocket(int socket, bool forReading, int libraryTimeoutMs);

private:
    DbWaitScope* previous_;
    std::chrono::steady_clock::time_point deadline_;
    bool bounded_;
    bool timedOut_ = false;
    bool cancelled_ = false;
};
