/*
 * Builds procedure calls from typed arguments and reads result rows by column name. Text, Integer
 * and IsNull all go through Find, so a missing column, a row out of range and a NULL look the same
 * to their callers.
 */
#include "roomweb/DbRows.h"

ProcedureCall MakeCall(const QString& name, std::initializer_list<ProcedureCall::Argument> args)
{
    ProcedureCall call;
    call.name = name;
    for (const auto& argument : args)
        call.arguments.append(argument);
    return call;
}

ProcedureCall::Argument IntegerArgument(qint64 value)
{
    return ProcedureCall::Integer{QString::number(value)};
}

// The first column that matches, ignoring case, is taken. The pointer leads into result_, which
// DbRow only refers to, so the result must outlive both.
const DbResult::Value* DbRow::Find(const char* column) const
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < result_.columns.size() && index < 0; ++i) {
        if (result_.columns[i].compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            index = i;
    }
    if (index < 0 || row_ < 0 || row_ >= result_.rows.size() || index >= result_.rows[row_].size())
        return nullptr;
    return &result_.rows[row_][index];
}

QString DbRow::Text(const char* column, const QString& fallback) const
{
    const DbResult::Value* value = Find(column);
    if (!value || !value->has_value())
        return fallback;
    return QString::fromUtf8(**value);
}

int DbRow::Integer(const char* column, int fallback) const
{
    const DbResult::Value* value = Find(column);
    if (!value || !value->has_value())
        return fallback;
    bool ok = false;
    // "12" gives 12; "abc", or a number too large for an int, gives the fallback.
    const int number = (*value)->toInt(&ok);
    return ok ? number : fallback;
}

bool DbRow::IsNull(const char* column) const
{
    const DbResult::Value* value = Find(column);
    return !value || !value->has_value();
}
