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

// The connection string of the MySQL ODBC driver for a database on the server of a host setting
// as the venue writes it ("host", "host;Port=N", "localhost;Socket=PATH"), with this account.
// Plain concatenation: the host's pairs and every value go in as given, so a value that must
// hold ';' comes in braces (see BracedConnectionValue).
QString ComposeConnectionString(const QString& host, const QString& database, const QString& user,
                                const QString& password);
// A value in braces when it holds ';' or starts with '{', as the reading above takes it whole;
// empty when it would need braces and holds '}', which no string can carry.
QString BracedConnectionValue(const QString& value);
