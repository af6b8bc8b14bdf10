#pragma once

#include "platform/DbConnectionString.h"
#include "platform/ProcedureCall.h"
#include "shared/Failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <chrono>
#include <mutex>
#include <optional>

typedef struct st_mysql MYSQL;

// Rows of one result set, as the server sent them (text protocol): a missing value is NULL.
struct DbResult {
    using Value = std::optional<QByteArray>;
    QStringList columns;
    QVector<int> columnTypes; // the server's field types
    QVector<QVector<Value>> rows;
};

// A failure in which the server gave no answer: it could not be reached (refused, no route, a
// name that does not resolve), it did not answer within the bound, or the session was lost on
// the way. A caller may try the same step again later. Every other failure of a call is the
// server's own answer (an error it returned, a result that is missing) or the program's end.
class DbNoAnswer : public Failure {
public:
    using Failure::Failure;
};

// True when `failure` is a DbNoAnswer.
bool IsNoAnswer(const std::exception& failure);

struct DbRunOptions {
    bool wantRows = false;  // the call must return a result set
    int maxRows = 0;        // 0: all rows
    int timeoutSeconds = 0; // 0: wait as long as the server takes
};

// One connection to the MariaDB/MySQL server, given an ODBC-style connection string. It runs
// one stored-procedure call at a time; a call on a closed connection opens it first with the
// string it was last given. Error messages never contain the user name or the password.
//
// Waiting for the server is bounded: opening by kConnectTimeoutSeconds, a call by its
// timeoutSeconds (the session is then closed, the server asked to stop the query, and the call
// fails with "Query timeout expired"). After an opening that ran out of time, openings during
// the next kConnectTimeoutSeconds fail at once with its message. Once the program ends, or a
// cancellation the calling thread watches is given (DbWaits), a waiting call fails at once with
// "Database call cancelled", and so does every later one. A server that was not reached or did
// not answer raises DbNoAnswer.
class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Never prompts: the player runs unattended, so opening never asks anybody for credentials.
    bool LoginPrompt = false;

    void SetConnectionString(const QString& text);
    QString ConnectionString() const;

    void Open(); // raises a Failure; does nothing when already open
    void Close();
    bool Connected() const;

    DbResult Run(const ProcedureCall& call, const DbRunOptions& options);
    // A query the program wrote out in full (a literal, never text from outside), such as a
    // look-up in information_schema.
    DbResult RunFixedQuery(const char* statement, const DbRunOptions& options);

private:
    void OpenLocked();
    void CloseLocked();
    QByteArray CallStatement(const ProcedureCall& call) const;
    DbResult RunLocked(const QByteArray& statement, const QString& name,
                       const DbRunOptions& options);
    DbResult ReadResults(const DbRunOptions& options);
    void StopQueryOnServer(unsigned long threadId) const;
    [[noreturn]] void RaiseServerError();
    QString WithoutSecrets(QString message) const;

    mutable std::mutex lock_;
    QString connectionString_;
    DbConnectionParameters parameters_; // of the open connection
    MYSQL* mysql_ = nullptr;
    std::chrono::steady_clock::time_point unansweredUntil_;
    QString unansweredMessage_;
};
