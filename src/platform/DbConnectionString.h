#pragma once

#include <QString>

// What a MySQL ODBC driver takes from a connection string of "Key=Value;" pairs.
struct DbConnectionParameters {
    QString driver;
    QString server;
    unsigned port = 3306;
    QString database;
    QString user;
    QString password;
    QString option;
};

// Reads the string as the driver does: keys regardless of case, blanks around keys trimmed,
// a value in braces may hold ';', the first occurrence of a key wins, unknown keys are ignored.
// "Uid"/"Pwd" are accepted beside "User"/"Password"; a Port that is not a number keeps 3306.
DbConnectionParameters ParseConnectionString(const QString& text);
