/*
 * Builds connection strings for the test database, calls stored procedures through them and finds
 * a free loopback port. The server's address and the catalogue's name come from environment
 * variables. A missing variable fails the running test, but the caller still gets the empty value
 * and carries on. CallTestProcedure makes its own connection object on each call.
 */
#include "support/TestDatabase.h"

#include "data/Tfmodule.h"
#include "platform/DbDataset.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString Required(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        ADD_FAILURE() << name << " is not set: run the tests through scripts/test";
    return value;
}

} // namespace

QString TestServerHost()
{
    return QStringLiteral("127.0.0.1;Port=") + Required("ROOMPLAYER_TEST_DB_PORT");
}

QString TestServerSocketHost()
{
    return QStringLiteral("localhost;Socket=") + Required("ROOMPLAYER_TEST_DB_SOCKET");
}

QString TestCatalogueName()
{
    return Required("ROOMPLAYER_TEST_DB_CATALOGUE");
}

QString TestConnectionString(const QString& database, const QString& host)
{
    // The player's own account, with the defaults the data module has built in.
    const Tfmodule defaults(QStringLiteral("/nonexistent-program-folder"));
    return QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=") + host +
           QStringLiteral(";Database=") + database + QStringLiteral(";User=") +
           defaults.UserDBLagu + QStringLiteral(";Password=") + defaults.PassDBLagu +
           QStringLiteral(";Option=3;");
}

int CallTestProcedure(const QString& callText, const char* column, const QString& host)
{
    DbConnection connection;
    connection.SetConnectionString(TestConnectionString(TestCatalogueName(), host));
    StoredProcDataset dataset(&connection);
    dataset.SetCommandText(callText);
    // A null column means the call returns no rows to read, and the result is then 0.
    if (!column) {
        dataset.ExecProc();
        return 0;
    }
    dataset.Open();
    return dataset.FieldByName(QLatin1String(column)).AsInteger();
}

int ClosedLoopbackPort()
{
    // Bind a port and give it back: nothing listens there afterwards.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes the kernel choose a free one in bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    // Reads back the chosen port, in network byte order, hence the ntohs below.
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}
