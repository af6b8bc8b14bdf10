#pragma once

#include "platform/DbConnection.h"
#include "platform/DbWaits.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Catalogue calls that the window must not wait for, run one at a time on a thread of their own
// with a database session of their own, which stays open between calls, so that a server that
// stops answering holds only this thread. A newer call supersedes an older one: one still
// waiting to run is dropped, and what the one running gives is never handed on; it runs to its
// end all the same, since cutting its wait short would close the session that the newer call
// needs while the server is slow. What the newest call gives is handed to the window thread.
class CatalogueWorker {
public:
    // What a call does on the worker's thread with the worker's session; it returns what then
    // runs on the window thread (may be empty).
    using Call = std::function<std::function<void()>(DbConnection& session)>;

    explicit CatalogueWorker(QObject* window); // `window` lives on the window thread
    ~CatalogueWorker(); // ends the running call's database wait at once and waits for the thread
    CatalogueWorker(const CatalogueWorker&) = delete;
    CatalogueWorker& operator=(const CatalogueWorker&) = delete;

    // Window thread. The session is opened with `connectionString` (a session open with another
    // one is closed first).
    void Run(const QString& connectionString, Call call);

    // Window thread: a call was handed over whose result has not come back yet.
    bool Busy() const { return latest_->handedOver != latest_->delivered; }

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
    std::shared_ptr<Latest> latest_ = std::make_shared<Latest>();

    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Job> waiting_;
    bool stopping_ = false;
    DbCancellation stopped_; // watched by the thread's database waits
    DbConnection session_;   // the worker thread's alone
    std::thread thread_;
};
