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
    QString socket; // a local server's socket file, used when the server is "localhost"
};

// Reads the string as the driver does: keys regardless of case, blanks around keys trimmed,
// a value in braces may hold ';', the first occurrence of a key wins, unknown keys are ignored.
// "Uid"/"Pwd" are accepted beside "User"/"Password"; a Port that is not a number keeps 3306;
// "Socket" names the socket file of a server on this machine.
DbConnectionParameters ParseConnectionString(const QString& text);
