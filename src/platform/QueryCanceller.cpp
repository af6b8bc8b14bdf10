#include "platform/QueryCanceller.h"

#include "platform/MariaDbSession.h"

#include <mysql.h>
#include <sys/socket.h>

QueryCanceller::QueryCanceller(const DbConnectionParameters& parameters, unsigned long threadId,
                               int socket, int seconds)
{
    if (seconds > 0)
        watcher_ = std::thread(&QueryCanceller::Watch, this, parameters, threadId, socket, seconds);
}

QueryCanceller::~QueryCanceller()
{
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    done_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

bool QueryCanceller::Fired() const
{
    std::lock_guard guard(lock_);
    return fired_;
}

void QueryCanceller::Watch(DbConnectionParameters parameters, unsigned long threadId, int socket,
                           int seconds)
{
    std::unique_lock guard(lock_);
    if (done_.wait_for(guard, std::chrono::seconds(seconds), [this] { return finished_; }))
        return;
    fired_ = true;
    guard.unlock();

    // Procedures run with their definer's rights, so the kill is often refused; the server then
    // ends the query when it finds the session gone.
    if (MYSQL* killer = ConnectMariaDb(parameters)) {
        const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(threadId));
        mysql_real_query(killer, kill.constData(), kill.size());
        mysql_close(killer);
    }
    // The owner closes the session after the call has returned.
    shutdown(socket, SHUT_RDWR);
}
