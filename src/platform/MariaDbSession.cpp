/*
 * Opens MariaDB sessions and tells, without waiting, whether an idle one has been ended.
 */
#include "platform/MariaDbSession.h"

#include "platform/DbWaits.h"

#include <mutex>
#include <mysql.h>
#include <poll.h>

MYSQL* ConnectMariaDb(const DbConnectionParameters& parameters, MYSQL** failed)
{
    // Library initialisation is not thread-safe, so threads that connect at the same time must
    // share one run of it.
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mysql_library_init(0, nullptr, nullptr); });

    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        return nullptr;
    const unsigned connectTimeout = kConnectTimeoutSeconds;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    // Must come before mysql_real_connect, so that the waits of connecting and logging in are
    // covered too.
    RouteSessionWaits(mysql);
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");

    const QByteArray host = parameters.server.toUtf8();
    const QByteArray user = parameters.user.toUtf8();
    const QByteArray password = parameters.password.toUtf8();
    const QByteArray database = parameters.database.toUtf8();
    const QByteArray socket = parameters.socket.toUtf8();
    if (mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(),
                           database.isEmpty() ? nullptr : database.constData(), parameters.port,
                           socket.isEmpty() ? nullptr : socket.constData(), CLIENT_MULTI_RESULTS)) {
        return mysql;
    }
    // The failed handle carries the error text, so a caller that asks for it must close it. When
    // mysql_init fails, *failed stays untouched.
    if (failed)
        *failed = mysql;
    else
        mysql_close(mysql);
    return nullptr;
}

bool SessionEndedByServer(MYSQL* mysql)
{
    // Only valid between calls: an answer still unread would also count as ended.
    pollfd session{int(mysql_get_socket(mysql)), POLLIN | POLLRDHUP, 0};
    return session.fd < 0 || (poll(&session, 1, 0) > 0 && session.revents != 0);
}
