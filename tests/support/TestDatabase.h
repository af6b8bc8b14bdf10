#pragma once

#include "support/QtPrinters.h"

#include <QString>

// The private server that the test script starts: its loopback port and the catalogue name.
// A test that needs it fails (it is not skipped) when the script did not start one.
QString TestServerHost(); // "127.0.0.1;Port=NNNN", as a venue would write ServerLaguHost
// The same server over its socket, for tests in a network namespace of their own.
QString TestServerSocketHost();
QString TestCatalogueName();
// A connection string for the player's account on one of the server's databases.
QString TestConnectionString(const QString& database, const QString& host = TestServerHost());
// Calls one of the tests' own procedures of the catalogue on a connection of its own; with a
// column, gives that column of the first row as an integer.
int CallTestProcedure(const QString& callText, const char* column = nullptr,
                      const QString& host = TestServerHost());
// A loopback port where nothing listens.
int ClosedLoopbackPort();
