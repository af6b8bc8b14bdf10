/*
 * Turns a failed database outcome into one HTTP error, testing noAnswer and busy before refused;
 * only a refusal passes its problem text on, the others get fixed wording.
 */
#include "roomweb/DbReplies.h"

#include "roomweb/VenueDatabase.h"

void ReplyDatabaseFailure(const Reply& reply, const VenueDbOutcome& outcome)
{
    if (outcome.noAnswer || outcome.busy)
        reply->Error(503, QStringLiteral("database"),
                     QStringLiteral("The venue's database does not answer"));
    else if (outcome.refused)
        reply->Error(409, QStringLiteral("refused"), outcome.problem);
    else
        reply->Error(500, QStringLiteral("database-error"),
                     QStringLiteral("The venue's database failed the call"));
}
