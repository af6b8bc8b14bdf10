#pragma once

#include "platform/DbConnection.h"
#include "platform/DbWaits.h"
#include "platform/ProcedureCall.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What one procedure call came to. Exactly one of these holds: ok (result holds the first result
// set, if the procedure gave one), noAnswer (the server was not reached or did not answer within
// the bounds), refused (the procedure signalled SQLSTATE 45000; problem is its own message, as
// "BukaSesi: the room is in session already"), busy (too many calls were waiting: not made), or
// none of them (another failure of the server; problem says which). A problem never holds the
// account's name or password.
struct VenueDbOutcome {
    bool ok = false;
    bool noAnswer = false;
    bool refused = false;
    bool busy = false;
    QString problem;
    DbResult result;
};

// The venue's stored procedures, called on threads of its own so that the owner's thread (the
// event loop that serves every page) never waits for the database. Each thread keeps its own
// session, opened on its first call and opened afresh after a failure; calls run in the order
// they were made, as many at once as there are threads.
class VenueDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxWaiting = 256;
    static constexpr int kMaxConnections = 128;

    VenueDatabase(const QString& connectionString, int connections = 4, QObject* parent = nullptr);
    // Ends its threads, cutting short a call that waits for the server; calls still waiting, and
    // outcomes not yet delivered, get no callback.
    ~VenueDatabase() override;

    // Any thread. `done` runs later (never within Call) on the thread of `context`, or of this
    // object when it is null; a context must outlive this object. At most
    // kMaxWaiting calls wait for a thread; a call beyond them is not made and gets a busy
    // outcome, and so does a call that waited longer than its timeoutSeconds. A call that runs
    // is bounded by timeoutSeconds, less the time it waited, and its session's opening by the
    // DbConnection's bound.
    void Call(const ProcedureCall& call, std::function<void(const VenueDbOutcome&)> done,
              int timeoutSeconds = 5, QObject* context = nullptr);

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        ProcedureCall call;
        std::function<void(const VenueDbOutcome&)> done;
        Clock::time_point deadline;
        QObject* context = nullptr;
    };

    void Work();
    static VenueDbOutcome Run(DbConnection& session, const Job& job);
    void Deliver(Job job, VenueDbOutcome outcome);

    const QString connectionString_;
    const int maxThreads_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    qsizetype idle_ = 0; // threads waiting for a job
    bool stopping_ = false;
    DbCancellation stopped_; // watched by every thread's database waits
    std::vector<std::thread> threads_;
};
