#pragma once

#include "platform/DbConnection.h"
#include "platform/ProcedureCall.h"

#include <QString>
#include <initializer_list>

// A procedure call built from values, so that no text of a browser's ever becomes SQL: each
// text is one argument that the client library quotes.
ProcedureCall MakeCall(const QString& name, std::initializer_list<ProcedureCall::Argument> args);
ProcedureCall::Argument IntegerArgument(qint64 value);

// The values of one row of a result, read by column name; a missing column or NULL gives the
// fallback.
class DbRow {
public:
    DbRow(const DbResult& result, int row)
        : result_(result)
        , row_(row)
    {
    }

    QString Text(const char* column, const QString& fallback = QString()) const;
    int Integer(const char* column, int fallback = 0) const;
    bool IsNull(const char* column) const;

private:
    const DbResult::Value* Find(const char* column) const;

    const DbResult& result_;
    int row_;
};
