#pragma once

#include "platform/DbConnectionString.h"

typedef struct st_mysql MYSQL;

// Opens a client session with the given parameters (utf8mb4, results of CALL allowed, 15 s to
// connect). Returns the handle, or null with the error left in *failed when it is not null.
MYSQL* ConnectMariaDb(const DbConnectionParameters& parameters, MYSQL** failed = nullptr);

// True when the server has ended an idle session (a restart, its idle time-out, a kill): the
// closing, or the notice before it, waits on the session's socket, where an idle session has
// nothing to read. A call sent on such a session would fail.
bool SessionEndedByServer(MYSQL* mysql);
