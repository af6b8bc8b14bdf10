#include "catalogue/CatalogueWorker.h"

#include "platform/WindowThread.h"

#include <chrono>

CatalogueWorker::CatalogueWorker(QObject* window, Policy policy)
    : window_(window)
    , policy_(policy)
{
}

CatalogueWorker::~CatalogueWorker()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        waiting_.clear();
    }
    stopped_.Give();
    wake_.notify_all();
    if (thread_.joinable())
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
        if (policy_ == Policy::NewestOnly)
            waiting_.clear();
        waiting_.push_back(std::move(job));
    }
    if (!thread_.joinable())
        thread_ = std::thread([this] { Work(); });
    wake_.notify_all();
}

bool CatalogueWorker::Pause(int milliseconds)
{
    std::unique_lock guard(lock_);
    return !wake_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                           [this] { return stopping_; });
}

void CatalogueWorker::Work()
{
    const WatchedDbCancellation watched(stopped_);
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                break;
            job = std::move(waiting_.front());
            waiting_.pop_front();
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
        if (stopping_ || (policy_ == Policy::NewestOnly && !waiting_.empty()))
            return; // superseded: the newer call's result is the one shown
    }
    std::weak_ptr<Latest> latest = latest_;
    const bool newestOnly = policy_ == Policy::NewestOnly;
    PostToWindowThread(window_,
                       [latest, newestOnly, number = job.number, result = std::move(result)] {
                           const std::shared_ptr<Latest> now = latest.lock();
                           if (!now)
                               return; // the worker went
                           if (newestOnly && now->handedOver != number)
                               return; // a newer call is on its way
                           now->delivered = number;
                           if (result)
                               result();
                       });
}
