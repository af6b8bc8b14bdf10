#pragma once

#include "platform/DbConnection.h"
#include "platform/DbWaits.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Catalogue calls that the window must not wait for, run one at a time on a thread of their own
// with a database session of their own, which stays open between calls, so that a server that
// stops answering holds only this thread. What a call gives is handed to the window thread.
// Which calls run, and whose results are handed on, is the worker's policy:
// - NewestOnly (a search, a poll, a listing): a newer call supersedes an older one. One still
//   waiting to run is dropped, and what the one running gives is never handed on; it runs to its
//   end all the same, since cutting its wait short would close the session that the newer call
//   needs while the server is slow.
// - EveryCallInOrder (a take from the queue, a play's count): every call runs, in the order
//   handed over, and what each gives is handed on; none is ever dropped while the worker lives.
class CatalogueWorker {
public:
    enum class Policy { NewestOnly, EveryCallInOrder };

    // What a call does on the worker's thread with the worker's session; it returns what then
    // runs on the window thread (may be empty).
    using Call = std::function<std::function<void()>(DbConnection& session)>;

    // `window` lives on the window thread. The thread starts with the first call.
    explicit CatalogueWorker(QObject* window, Policy policy = Policy::NewestOnly);
    // Ends the running call's database wait at once, drops the calls still waiting and what is
    // on its way to the window thread, and waits for the thread.
    ~CatalogueWorker();
    CatalogueWorker(const CatalogueWorker&) = delete;
    CatalogueWorker& operator=(const CatalogueWorker&) = delete;

    // Window thread. The session is opened with `connectionString` (a session open with another
    // one is closed first).
    void Run(const QString& connectionString, Call call);

    // Window thread: a call was handed over whose result has not come back yet.
    bool Busy() const { return latest_->handedOver != latest_->delivered; }

    // On the worker's thread: waits `milliseconds`; false when the worker is being stopped.
    bool Pause(int milliseconds);

private:
    struct Job {
        int number = 0;
        QString connectionString;
        Call call;
    };
    // The numbers of the newest call handed over and of the newest whose result came back; read
    // and written on the window thread only. Results that arrive after the worker went are
    // dropped.
    struct Latest {
        int handedOver = 0;
        int delivered = 0;
    };

    void Work();
    void RunJob(Job& job);

    QObject* window_;
    const Policy policy_;
    std::shared_ptr<Latest> latest_ = std::make_shared<Latest>();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    bool stopping_ = false;
    DbCancellation stopped_; // watched by the thread's database waits
    DbConnection session_;   // the worker thread's alone
    std::thread thread_;     // last: started once what it uses is there
};
