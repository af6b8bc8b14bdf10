#pragma once

#include "platform/DbConnectionString.h"

typedef struct st_mysql MYSQL;

// Opens a client session with the given parameters (utf8mb4, results of CALL allowed, 15 s to
// connect). Returns the handle, or null with the error left in *failed when it is not null.
MYSQL* ConnectMariaDb(const DbConnectionParameters& parameters, MYSQL** failed = nullptr);
