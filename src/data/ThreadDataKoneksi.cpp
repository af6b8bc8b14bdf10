/*
 * Runs database requests one after another on a worker thread and hands their outcomes to the
 * window thread. Post numbers and queues a request under lock_, Execute takes it and picks the
 * handler by its kind, and the handlers pass closures to Deliver. The queue holds only a pointer
 * to the dataset, which the worker uses without a lock, so the caller must keep the dataset alive
 * and untouched until RequestFinished arrives.
 */
#include "data/ThreadDataKoneksi.h"

#include "data/Tfmodule.h"
#include "platform/DbConnection.h"
#include "platform/DbDataset.h"
#include "shared/Failure.h"
#include "shared/QueuedCall.h"

#include <QMetaObject>
#include <QPointer>

namespace {

std::mutex starterLock;
WorkerThreadStarter currentStarter;

std::thread StartWorkerThread(std::function<void()> body)
{
    // The starter is copied under the lock and called outside it, so a starter may itself call
    // SetWorkerThreadStarter without deadlock.
    WorkerThreadStarter starter;
    {
        std::lock_guard guard(starterLock);
        starter = currentStarter;
    }
    return starter ? starter(std::move(body)) : std::thread(std::move(body));
}

} // namespace

WorkerThreadStarter SetWorkerThreadStarter(WorkerThreadStarter starter)
{
    std::lock_guard guard(starterLock);
    std::swap(currentStarter, starter);
    return starter;
}

// Execute may run before this constructor returns. It can use lock_, wake_ and stopped_ at once
// because thread_ is declared, and so initialised, after them.
ThreadDataKoneksi::ThreadDataKoneksi(Tfmodule& module, QObject* context,
                                     QueryWorkerResults* results)
    : module_(module)
    , context_(context)
    , results_(results)
    , thread_(StartWorkerThread([this] { Execute(); }))
{
}

ThreadDataKoneksi::~ThreadDataKoneksi()
{
    // An idle worker waits on wake_ without a time limit, so join would never return without this
    // call.
    Terminate();
    thread_.join();
}

int ThreadDataKoneksi::ExecSQLC(StoredProcDataset* ADOSP, int Bantuan)
{
    return Post(WM_EXECSQLC, ADOSP, Bantuan);
}

int ThreadDataKoneksi::ExecSQLAuthen(StoredProcDataset* ADOSP, int BantuanAuten)
{
    return Post(WM_EXECSQLAUTHEN, ADOSP, BantuanAuten);
}

void ThreadDataKoneksi::Terminate()
{
    {
        std::lock_guard guard(lock_);
        terminated_ = true;
        queue_.clear();
    }
    // The flag is read only between requests; this reaches a database call that is already
    // running.
    stopped_.Give();
    wake_.notify_all();
}

int ThreadDataKoneksi::Post(int kind, StoredProcDataset* dataset, int selector)
{
    std::lock_guard guard(lock_);
    // Numbers start at 1 and follow the queue's order, as both change under one lock. After
    // Terminate a number is still returned, but no RequestFinished comes for it.
    const int number = ++lastNumber_;
    if (!terminated_)
        queue_.push_back({kind, dataset, selector, number});
    wake_.notify_all();
    return number;
}

void ThreadDataKoneksi::Execute()
{
    const WatchedDbCancellation stopping(stopped_);
    for (;;) {
        Request request;
        {
            // Held only while a request is taken, so Post and Terminate never wait for a query.
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return terminated_ || !queue_.empty(); });
            if (terminated_)
                return;
            request = queue_.front();
            queue_.pop_front();
        }
        if (request.kind == WM_EXECSQLC)
            WMExecSQLC(request);
        else if (request.kind == WM_EXECSQLAUTHEN)
            WMExecSQLAuthen(request);
    }
}

template <class Call> void ThreadDataKoneksi::Deliver(Call call)
{
    // Queued to the window thread: the worker never waits for it.
    QPointer<QObject> context(context_);
    // The closure carries this pointer instead of the worker, which may be gone when it runs. Only
    // context is checked, so the results must live at least as long as context does.
    QueryWorkerResults* results = results_;
    QueueCall(context_, [context, results, call] {
        if (context)
            call(*results);
    });
}

void ThreadDataKoneksi::NoteUnanswered(const Request& request, const std::exception& failure)
{
    if (!IsNoAnswer(failure))
        return;
    const int number = request.number;
    const QString reason = FailureMessage(failure);
    Deliver([number, reason](QueryWorkerResults& r) { r.ServerUnanswered(number, reason); });
}

// The statement runs for every selector, but only 0 keeps something of the result. Both paths
// close the catalogue connection, so each request opens it anew through Connected.
void ThreadDataKoneksi::WMExecSQLC(const Request& request)
{
    StoredProcDataset& dataset = *request.dataset;
    try {
        module_.Connected();
        dataset.Open();
        if (request.selector == 0) {
            const int roomId = dataset.FieldByName(QStringLiteral("idroom")).AsInteger();
            Deliver([roomId](QueryWorkerResults& r) { r.StoreRoomId(roomId); });
        }
        dataset.Close();
        module_.AdoConn.Close();
    } catch (const std::exception& failure) {
        dataset.Close();
        module_.AdoConn.Close();
        const QString line = QStringLiteral("WMExecSQLC ") + FailureMessage(failure);
        Deliver([line](QueryWorkerResults& r) { r.LogCatalogueFailure(line); });
        NoteUnanswered(request, failure);
    }
    const int number = request.number;
    Deliver([number](QueryWorkerResults& r) { r.RequestFinished(number); });
}

// Selectors other than 0 and 1 connect but run no statement, and still finish. The authentication
// connection is left open here.
void ThreadDataKoneksi::WMExecSQLAuthen(const Request& request)
{
    StoredProcDataset& dataset = *request.dataset;
    try {
        module_.ConnectedAuthen();
        if (request.selector == 0) {
            dataset.Open();
            const int validasi = dataset.FieldByName(QStringLiteral("validasi")).AsInteger();
            Deliver([validasi](QueryWorkerResults& r) { r.StoreValidasi(validasi); });
        } else if (request.selector == 1) {
            dataset.Open();
            QStringList mappingan;
            for (dataset.First(); !dataset.Eof(); dataset.Next()) {
                // Each row becomes six entries, the marker and five column values: with two rows
                // the second marker is at index 6 of 12.
                mappingan.append(QStringLiteral("=="));
                for (const char* column :
                     {"drive", "usershare", "passwordshare", "ipshare", "namemapping"})
                    mappingan.append(dataset.FieldByName(QLatin1String(column)).AsString());
            }
            // Delivered only after the last row, so a failure halfway leaves the previous mapping
            // whole.
            Deliver([mappingan](QueryWorkerResults& r) { r.StoreMapping(mappingan); });
        }
    } catch (const std::exception& failure) {
        // Silent: the results keep their previous values.
        NoteUnanswered(request, failure);
    }
    // Closed on both paths before completion is reported, so the receiver may then reuse the
    // dataset.
    dataset.Close();
    const int number = request.number;
    Deliver([number](QueryWorkerResults& r) { r.RequestFinished(number); });
}
