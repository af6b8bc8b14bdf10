/*
 * Runs a stored-procedure call through a connection and keeps its whole result in memory, where a
 * row index walks over it. Open fills the result, First and Next move the index, and FieldByName
 * copies one value out as a DbField, which converts the server's text only when asked. A DbField
 * therefore stays usable after the dataset moves on or closes.
 */
#include "platform/DbDataset.h"

#include "shared/Failure.h"

#include <cmath>
#include <limits>
#include <mysql.h>

QDateTime ZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

DbField::DbField(const DbResult::Value& value, int type, QString name)
    : value_(value)
    , type_(type)
    , name_(std::move(name))
{
}

int DbField::AsInteger() const
{
    if (!value_)
        return 0;
    const QString text = QString::fromUtf8(*value_).trimmed();
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    // Text that is no whole number gets a second try as a decimal, so "2.5" becomes 3 and "-2.5"
    // becomes -3; halves round away from zero.
    double value = ok ? double(whole) : text.toDouble(&ok);
    if (ok && !std::isfinite(value))
        ok = false;
    value = std::round(value);
    // The range is checked while the value is still a double, because converting one that does not
    // fit an int is undefined.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Failure(
            QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, name_));
    return int(value);
}

QString DbField::AsString() const
{
    return value_ ? QString::fromUtf8(*value_) : QString();
}

QDateTime DbField::AsDateTime() const
{
    if (!value_)
        return ZeroDateTime();
    const QString text = QString::fromUtf8(*value_).trimmed();
    if (text.startsWith(QLatin1String("0000-00-00")))
        return ZeroDateTime();
    // A time column has no date, so "14:30:00" reads as 14:30 on day zero. Fractions of a second
    // are cut off, and a duration beyond a day does not parse here.
    if (type_ == MYSQL_TYPE_TIME) {
        const QTime time = QTime::fromString(text.left(8), QStringLiteral("HH:mm:ss"));
        if (time.isValid())
            return QDateTime(ZeroDateTime().date(), time);
    }
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')),
                                       Qt::ISODateWithMs);
    if (!moment.isValid()) {
        // The length test keeps a valid date followed by unreadable text from passing as midnight.
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        if (date.isValid() && text.size() == 10)
            moment = QDateTime(date, QTime(0, 0));
    }
    if (!moment.isValid())
        throw Failure(QStringLiteral("'%1' is not a valid date and time for field '%2'")
                          .arg(QString::fromUtf8(*value_), name_));
    return moment;
}

StoredProcDataset::StoredProcDataset(DbConnection* connection, QString name)
    : connection_(connection)
    , name_(std::move(name))
{
}

void StoredProcDataset::Open()
{
    // Closing first means that a call that raises leaves no rows of the previous result behind.
    Close();
    result_ = Run(true);
    row_ = 0;
    active_ = true;
}

void StoredProcDataset::ExecProc()
{
    Run(false);
}

void StoredProcDataset::Close()
{
    active_ = false;
    result_ = DbResult();
    row_ = 0;
}

void StoredProcDataset::Next()
{
    if (!Eof())
        ++row_;
}

DbField StoredProcDataset::FieldByName(const QString& column) const
{
    for (qsizetype c = 0; active_ && c < result_.columns.size(); ++c) {
        if (result_.columns[c].compare(column, Qt::CaseInsensitive) != 0)
            continue;
        // Past the last row the column must still exist, but its value is NULL; on a closed
        // dataset every name raises.
        const DbResult::Value value = Eof() ? DbResult::Value() : result_.rows[row_][c];
        return DbField(value, result_.columnTypes[c], result_.columns[c]);
    }
    throw Failure(QStringLiteral("%1: Field '%2' not found").arg(name_, column));
}

DbResult StoredProcDataset::Run(bool wantRows)
{
    if (!connection_)
        throw Failure(QStringLiteral("%1: Missing Connection").arg(name_));
    DbRunOptions options;
    options.wantRows = wantRows;
    options.maxRows = MaxRecords;
    options.timeoutSeconds = CommandTimeout;
    return connection_->Run(ParseProcedureCall(commandText_), options);
}
