#include "platform/DbConnection.h"

#include "platform/DbWaits.h"
#include "platform/MariaDbSession.h"
#include "shared/Failure.h"

#include <errmsg.h>
#include <mysql.h>

namespace {

using Clock = std::chrono::steady_clock;

// Asking the server to stop a query that ran out of time gets this long: a server that did not
// answer the call may not answer this either.
constexpr int kStopQuerySeconds = 1;

Failure CancelledFailure()
{
    return Failure(QStringLiteral("Database call cancelled"));
}

// The client library's codes for a server that was not reached or stopped answering.
bool IsNoAnswerError(unsigned error)
{
    switch (error) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_IPSOCK_ERROR:
    case CR_SOCKET_CREATE_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsNoAnswer(const std::exception& failure)
{
    return dynamic_cast<const DbNoAnswer*>(&failure) != nullptr;
}

DbConnection::DbConnection() = default;

DbConnection::~DbConnection()
{
    Close();
}

void DbConnection::SetConnectionString(const QString& text)
{
    std::lock_guard guard(lock_);
    if (text != connectionString_)
        unansweredUntil_ = {}; // another server, or the same one asked in another way
    connectionString_ = text;
}

QString DbConnection::ConnectionString() const
{
    std::lock_guard guard(lock_);
    return connectionString_;
}

void DbConnection::Open()
{
    std::lock_guard guard(lock_);
    OpenLocked();
}

void DbConnection::Close()
{
    std::lock_guard guard(lock_);
    CloseLocked();
}

bool DbConnection::Connected() const
{
    std::lock_guard guard(lock_);
    return mysql_ != nullptr;
}

void DbConnection::OpenLocked()
{
    // A session that the server ended while it was idle (a restart of the server) is replaced,
    // so that the first call after the server's return works.
    if (mysql_ && SessionEndedByServer(mysql_))
        CloseLocked();
    if (mysql_)
        return;
    // A server that has just let an opening run out of time is not asked again at once, so that
    // one step (the module's opening, then the call's own) waits for it only once.
    if (Clock::now() < unansweredUntil_)
        throw DbNoAnswer(unansweredMessage_);
    if (DbCallsCancelled())
        throw CancelledFailure();
    parameters_ = ParseConnectionString(connectionString_);
    MYSQL* failed = nullptr;
    DbWaitScope wait(kConnectTimeoutSeconds);
    mysql_ = ConnectMariaDb(parameters_, &failed);
    if (mysql_)
        return;
    const QString message = failed ? QString::fromUtf8(mysql_error(failed))
                                   : QStringLiteral("Out of memory for a database session");
    const bool unanswered = failed && IsNoAnswerError(mysql_errno(failed));
    if (failed)
        mysql_close(failed);
    if (wait.Cancelled())
        throw CancelledFailure();
    if (wait.TimedOut()) {
        unansweredUntil_ = Clock::now() + std::chrono::seconds(kConnectTimeoutSeconds);
        unansweredMessage_ = WithoutSecrets(message);
    }
    if (unanswered || wait.TimedOut())
        throw DbNoAnswer(WithoutSecrets(message));
    throw Failure(WithoutSecrets(message));
}

void DbConnection::CloseLocked()
{
    // Saying goodbye never waits long for a server that has stopped reading.
    DbWaitScope wait(kStopQuerySeconds);
    if (mysql_)
        mysql_close(mysql_);
    mysql_ = nullptr;
}

DbResult DbConnection::Run(const ProcedureCall& call, const DbRunOptions& options)
{
    std::lock_guard guard(lock_);
    if (DbCallsCancelled())
        throw CancelledFailure();
    OpenLocked();
    return RunLocked(CallStatement(call), call.name, options);
}

DbResult DbConnection::RunFixedQuery(const char* statement, const DbRunOptions& options)
{
    std::lock_guard guard(lock_);
    if (DbCallsCancelled())
        throw CancelledFailure();
    OpenLocked();
    return RunLocked(QByteArray(statement), QStringLiteral("The query"), options);
}

DbResult DbConnection::RunLocked(const QByteArray& statement, const QString& name,
                                 const DbRunOptions& options)
{
    const unsigned long threadId = mysql_thread_id(mysql_);
    DbResult result;
    bool timedOut = false;
    bool cancelled = false;
    {
        DbWaitScope wait(options.timeoutSeconds);
        try {
            if (mysql_real_query(mysql_, statement.constData(), statement.size()) != 0)
                RaiseServerError();
            result = ReadResults(options);
        } catch (...) {
            if (!wait.TimedOut() && !wait.Cancelled())
                throw;
        }
        timedOut = wait.TimedOut();
        cancelled = wait.Cancelled();
    }
    if (timedOut || cancelled) {
        // A call cut short leaves the session in the middle of an answer: a fresh one next time.
        CloseLocked();
        if (cancelled)
            throw CancelledFailure();
        StopQueryOnServer(threadId);
        throw DbNoAnswer(QStringLiteral("Query timeout expired"));
    }
    if (options.wantRows && result.columns.isEmpty())
        throw Failure(QStringLiteral("%1 returned no result set").arg(name));
    return result;
}

void DbConnection::StopQueryOnServer(unsigned long threadId) const
{
    // Otherwise the server goes on with the query until it finds the session gone. Procedures
    // run with their definer's rights, so the kill may be refused; that is the fallback then.
    DbWaitScope wait(kStopQuerySeconds);
    MYSQL* killer = ConnectMariaDb(parameters_);
    if (!killer)
        return;
    const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(threadId));
    mysql_real_query(killer, kill.constData(), kill.size());
    mysql_close(killer);
}

QByteArray DbConnection::CallStatement(const ProcedureCall& call) const
{
    // The name is letters, digits and "_" only; each text is escaped by the client library for
    // the session's character set and escape mode, so it stays one literal whatever it holds.
    QByteArray statement = "CALL `" + call.name.toUtf8() + "`(";
    for (qsizetype i = 0; i < call.arguments.size(); ++i) {
        if (i > 0)
            statement += ',';
        if (const auto* integer = std::get_if<ProcedureCall::Integer>(&call.arguments[i])) {
            statement += integer->digits.toLatin1();
            continue;
        }
        const QByteArray text = std::get<QString>(call.arguments[i]).toUtf8();
        QByteArray escaped(text.size() * 2 + 1, Qt::Uninitialized);
        const unsigned long length =
            mysql_real_escape_string(mysql_, escaped.data(), text.constData(), text.size());
        statement += '\'' + escaped.left(qsizetype(length)) + '\'';
    }
    return statement + ')';
}

DbResult DbConnection::ReadResults(const DbRunOptions& options)
{
    DbResult kept;
    bool haveRows = false;
    for (;;) {
        if (mysql_field_count(mysql_) > 0) {
            MYSQL_RES* result = mysql_use_result(mysql_);
            if (!result)
                RaiseServerError();
            if (!haveRows) {
                haveRows = true;
                const unsigned columns = mysql_num_fields(result);
                const MYSQL_FIELD* fields = mysql_fetch_fields(result);
                for (unsigned c = 0; c < columns; ++c) {
                    kept.columns.append(QString::fromUtf8(fields[c].name));
                    kept.columnTypes.append(fields[c].type);
                }
                while (options.maxRows <= 0 || kept.rows.size() < options.maxRows) {
                    MYSQL_ROW row = mysql_fetch_row(result);
                    if (!row)
                        break;
                    const unsigned long* lengths = mysql_fetch_lengths(result);
                    QVector<DbResult::Value> values(columns);
                    for (unsigned c = 0; c < columns; ++c)
                        if (row[c])
                            values[c] = QByteArray(row[c], qsizetype(lengths[c]));
                    kept.rows.append(std::move(values));
                }
            }
            // Freeing reads past the rows not wanted, so the next call finds the line clear.
            mysql_free_result(result);
            if (mysql_errno(mysql_) != 0)
                RaiseServerError();
        }
        const int next = mysql_next_result(mysql_);
        if (next > 0)
            RaiseServerError();
        if (next < 0)
            break;
    }
    return kept;
}

void DbConnection::RaiseServerError()
{
    const unsigned error = mysql_errno(mysql_);
    const QString message = WithoutSecrets(QString::fromUtf8(mysql_error(mysql_)));
    // A lost session is closed, so that the next call opens a fresh one.
    if (error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST ||
        error == CR_COMMANDS_OUT_OF_SYNC)
        CloseLocked();
    if (IsNoAnswerError(error))
        throw DbNoAnswer(message);
    throw Failure(message);
}

QString DbConnection::WithoutSecrets(QString message) const
{
    const DbConnectionParameters parameters = ParseConnectionString(connectionString_);
    for (const QString& secret : {parameters.password, parameters.user})
        if (!secret.isEmpty())
            message.replace(secret, QStringLiteral("***"));
    return message;
}
