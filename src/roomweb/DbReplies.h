#pragma once

#include "roomweb/HttpReply.h"

struct VenueDbOutcome;

// The answer to a call whose database step failed: no answer or too many calls waiting is the
// database's trouble (503); a procedure's refusal of the change comes with its reason (409);
// anything else is roomweb's (500).
void ReplyDatabaseFailure(const Reply& reply, const VenueDbOutcome& outcome);
