#pragma once

#include "platform/DbConnectionString.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// A command time-out: when the call is not done within the time, the server is asked to kill
// the query (which it allows when the account owns it), and the session's socket is shut down
// so that the waiting call returns at once with an error. Ends when destroyed.
class QueryCanceller {
public:
    QueryCanceller(const DbConnectionParameters& parameters, unsigned long threadId, int socket,
                   int seconds);
    ~QueryCanceller();
    QueryCanceller(const QueryCanceller&) = delete;
    QueryCanceller& operator=(const QueryCanceller&) = delete;

    bool Fired() const;

private:
    void Watch(DbConnectionParameters parameters, unsigned long threadId, int socket, int seconds);

    mutable std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    bool fired_ = false;
    std::thread watcher_;
};
