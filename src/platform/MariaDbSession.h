#pragma once

#include "platform/DbConnectionString.h"

typedef struct st_mysql MYSQL;

// How long opening a session may wait for the server: to accept the connection, and for each
// of its answers while logging in. The server answers in milliseconds; the bound only matters
// when it has stopped answering (a frozen or overloaded machine), and keeps the room from waiting
// for it longer than this.
constexpr int kConnectTimeoutSeconds = 5;

// Opens a client session with the given parameters (utf8mb4, results of CALL allowed, its waits
// routed through DbWaits, kConnectTimeoutSeconds per wait). Returns the handle, or null with the
// error left in *failed when it is not null.
MYSQL* ConnectMariaDb(const DbConnectionParameters& parameters, MYSQL** failed = nullptr);

// True when the server has ended an idle session (a restart, its idle time-out, a kill): the
// closing, or the notice before it, waits on the session's socket, where an idle session has
// nothing to read. A call sent on such a session would fail.
bool SessionEndedByServer(MYSQL* mysql);
