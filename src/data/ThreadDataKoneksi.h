#pragma once

#include "platform/DbWaits.h"

#include <QObject>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class StoredProcDataset;
class Tfmodule;

// Where the query worker's results go. Every call arrives on the window thread, in the order the
// worker made them: a request's results always come before its completion.
class QueryWorkerResults {
public:
    virtual ~QueryWorkerResults() = default;
    virtual void StoreRoomId(int roomId) = 0;
    virtual void StoreValidasi(int validasi) = 0;
    virtual void StoreMapping(const QStringList& mappingan) = 0;
    // The server gave no answer to the request (not reached, no answer within the bound, the
    // session lost): its results were left as they were. Comes before its completion. A sink that
    // does not try requests again may ignore it.
    virtual void ServerUnanswered(int /*request*/, const QString& /*reason*/) {}
    virtual void RequestFinished(int request) = 0;
    virtual void LogCatalogueFailure(const QString& line) = 0;
};

// The query worker: runs the start-up calls one at a time on a thread of its own, so that the
// window thread stays free. Requests name a dataset whose command text is already set and a
// selector that says what to keep of the result.
class ThreadDataKoneksi {
public:
    static constexpr int WM_EXECSQLC = 1027;      // catalogue request
    static constexpr int WM_EXECSQLAUTHEN = 1028; // authentication request

    // `context` is the window-thread object the results are handed to; they are dropped once it
    // is gone. Raises std::system_error when the thread cannot be started.
    ThreadDataKoneksi(Tfmodule& module, QObject* context, QueryWorkerResults* results);
    ~ThreadDataKoneksi(); // stops, and waits for the request being run to give up

    // Hand over a request; returns its number at once.
    int ExecSQLC(StoredProcDataset* ADOSP, int Bantuan);
    int ExecSQLAuthen(StoredProcDataset* ADOSP, int BantuanAuten);

    // Ends the worker before it takes the next request; queued requests are dropped, and the
    // database call of the request being run gives up at once.
    void Terminate();

private:
    struct Request {
        int kind;
        StoredProcDataset* dataset;
        int selector;
        int number;
    };

    int Post(int kind, StoredProcDataset* dataset, int selector);
    void Execute();
    void WMExecSQLC(const Request& request);
    void WMExecSQLAuthen(const Request& request);
    template <class Call> void Deliver(Call call);
    void NoteUnanswered(const Request& request, const std::exception& failure);

    Tfmodule& module_;
    QObject* context_;
    QueryWorkerResults* results_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Request> queue_; // made before the thread starts, so no request is lost
    bool terminated_ = false;
    int lastNumber_ = 0;
    DbCancellation stopped_; // watched by the worker's database calls
    std::thread thread_;
};

// Starts the worker's thread with the given body. Every query worker's thread is started through
// here, so that tests can make the start fail. An empty starter restores the real one
// (std::thread); returns the previous starter.
using WorkerThreadStarter = std::function<std::thread(std::function<void()> body)>;
WorkerThreadStarter SetWorkerThreadStarter(WorkerThreadStarter starter);
