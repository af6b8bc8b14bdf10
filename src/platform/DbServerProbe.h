#pragma once

#include "platform/DbConnectionString.h"

// Whether the database server's address takes a connection now: a cheap look between two tries
// of a call, so that a caller waiting for a server that was down can try again as soon as it is
// up rather than at the end of its pause. It says nothing of whether the server will answer.
enum class DbServerReach {
    Accepts, // something listens at the server's address
    Refuses, // nothing listens there, or it did not accept within the time
    Unknown, // an address that needs the name service: not looked at
};

DbServerReach ProbeDbServer(const DbConnectionParameters& server, int timeoutMs);
