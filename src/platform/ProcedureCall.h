#pragma once

#include <QString>
#include <QVector>
#include <variant>

// A call text such as  SetCode(7,'A''B');  taken apart into the procedure name and the values of
// its arguments. Integers stay as their decimal text; quoted texts lose their quotes and their
// doubled inner quotes, so a backslash or a quote is plain data from here on.
struct ProcedureCall {
    struct Integer {
        QString digits;
    };
    using Argument = std::variant<Integer, QString>;

    QString name;
    QVector<Argument> arguments;
};

// Raises a Failure for anything but  name(arg,arg,...)  with an optional final ";", where a
// name is letters, digits and "_" and an argument is an optionally negative decimal integer or
// a quoted text. Nothing else is accepted, so nothing else can reach the server.
ProcedureCall ParseProcedureCall(const QString& callText);
