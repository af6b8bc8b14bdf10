#pragma once

#include "platform/DbConnection.h"

#include <QDateTime>
#include <QString>

// The date-time that a missing value reads as: 30 December 1899 at midnight, day zero of the
// date-times the venue's databases hold.
QDateTime ZeroDateTime();

// How long a call may wait for its answer unless its dataset says otherwise. The venue's
// procedures answer in milliseconds; the bound matters only when the server has stopped
// answering, and keeps one call from holding the room longer than this. The song search, which
// may scan the whole catalogue, sets a longer one of its own.
constexpr int kCommandTimeoutSeconds = 5;

// One column of the current row. A NULL value, or any column while the result has no row at
// all, reads as 0, the empty text or the zero date-time.
class DbField {
public:
    DbField(const DbResult::Value& value, int type, QString name);

    bool IsNull() const { return !value_; }
    int AsInteger() const; // raises a Failure for a value that is no number
    QString AsString() const;
    QDateTime AsDateTime() const; // raises a Failure for a value that is no date or time

private:
    DbResult::Value value_;
    int type_;
    QString name_;
};

// A stored-procedure dataset: a command text such as  CekRoom_id(7)  run on one connection,
// opened (positioned on the first row of its result) or executed (results dropped).
class StoredProcDataset {
public:
    explicit StoredProcDataset(DbConnection* connection = nullptr, QString name = QString());

    void SetConnection(DbConnection* connection) { connection_ = connection; }
    DbConnection* Connection() const { return connection_; }
    void SetCommandText(const QString& text) { commandText_ = text; }
    const QString& CommandText() const { return commandText_; }

    int MaxRecords = 0;                          // rows fetched at most; 0 fetches all
    int CommandTimeout = kCommandTimeoutSeconds; // seconds; 0 waits as long as the server takes

    void Open();     // raises a Failure; the dataset stays closed then
    void ExecProc(); // raises a Failure
    void Close();
    bool Active() const { return active_; }

    void First() { row_ = 0; }
    void Next();
    bool Eof() const { return !active_ || row_ >= result_.rows.size(); }
    int RecordCount() const { return active_ ? int(result_.rows.size()) : 0; }
    DbField FieldByName(const QString& column) const; // raises for a column the result lacks

private:
    DbResult Run(bool wantRows);

    DbConnection* connection_;
    QString name_;
    QString commandText_;
    DbResult result_;
    qsizetype row_ = 0;
    bool active_ = false;
};
