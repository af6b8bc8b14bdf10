#pragma once

#include "platform/DbConnectionString.h"
#include "platform/ProcedureCall.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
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

struct DbRunOptions {
    bool wantRows = false;  // the call must return a result set
    int maxRows = 0;        // 0: all rows
    int timeoutSeconds = 0; // 0: wait as long as the server takes
};

// One connection to the MariaDB/MySQL server, given an ODBC-style connection string. It runs
// one stored-procedure call at a time; a call on a closed connection opens it first with the
// string it was last given. Error messages never contain the user name or the password.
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
    [[noreturn]] void RaiseServerError();
    QString WithoutSecrets(QString message) const;

    mutable std::mutex lock_;
    QString connectionString_;
    DbConnectionParameters parameters_; // of the open connection
    MYSQL* mysql_ = nullptr;
};
