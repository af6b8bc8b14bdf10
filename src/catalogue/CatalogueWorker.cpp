#include "catalogue/CatalogueWorker.h"

#include "platform/WindowThread.h"

CatalogueWorker::CatalogueWorker(QObject* window)
    : window_(window)
    , thread_([this] { Work(); })
{
}

CatalogueWorker::~CatalogueWorker()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        waiting_.reset();
    }
    stopped_.Give();
    wake_.notify_one();
    thread_.join();
}

void CatalogueWorker::Run(const QString& connectionString, Call call)
{
    Job job;
    job.number = ++latest_->handedOver;
    job.connectionString = connectionString;
    job.call = std::move(call);
    {
        std::lock_guard guard(lock_);
        waiting_ = std::move(job);
    }
    wake_.notify_one();
}

void CatalogueWorker::Work()
{
    const WatchedDbCancellation watched(stopped_);
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || waiting_; });
            if (stopping_)
                break;
            job = std::move(*waiting_);
            waiting_.reset();
        }
        RunJob(job);
    }
    session_.Close();
}

void CatalogueWorker::RunJob(Job& job)
{
    if (session_.ConnectionString() != job.connectionString) {
        session_.Close();
        session_.SetConnectionString(job.connectionString);
    }
    std::function<void()> result = job.call(session_);
    {
        std::lock_guard guard(lock_);
        if (waiting_ || stopping_)
            return; // superseded: the newer call's result is the one shown
    }
    std::weak_ptr<Latest> latest = latest_;
    PostToWindowThread(window_, [latest, number = job.number, result = std::move(result)] {
        const std::shared_ptr<Latest> now = latest.lock();
        if (!now || now->handedOver != number)
            return; // a newer call is on its way
        now->delivered = number;
        if (result)
            result();
    });
}
