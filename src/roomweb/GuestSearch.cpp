/*
 * Turns a guest's query string into one call of the catalogue's search procedure and its rows into
 * JSON songs. The fields are read and checked together, and a problem in one of them ends the
 * request before the database is called. The answer is given from the database's callback.
 */
#include "roomweb/GuestSearch.h"

#include "catalogue/SearchPattern.h"
#include "roomweb/DbReplies.h"
#include "roomweb/DbRows.h"
#include "roomweb/InputFields.h"
#include "roomweb/VenueDatabase.h"

#include <QJsonArray>

GuestSearch::GuestSearch(VenueDatabase& database, QObject* context)
    : database_(database)
    , context_(context)
{
}

void GuestSearch::Handle(const WebRequest& request, const Reply& reply)
{
    InputFields fields = InputFields::FromQuery(request.query);
    const QString text = fields.Text("q", 100, true);
    const QString field = fields.Word("field", {"title", "artist"}, "title");
    const int group = fields.Integer("group", 0, 1000000, 0);
    const int category = fields.Integer("category", 0, 1000000, 0);
    const int mode = fields.Integer("mode", 0, 4, 0);
    const int from = fields.Integer("from", 0, 1000000, 0);
    const int count = fields.Integer("count", 1, 100, 30);
    if (!fields.Ok()) {
        reply->Error(400, QStringLiteral("bad-input"), fields.Problem());
        return;
    }
    const QString pattern = SearchPattern(text);
    const bool byTitle = field == u"title";
    // The pattern goes into either the title or the artist argument, and the other stays a null
    // string. The first argument is 1 when the text is empty, otherwise 0.
    database_.Call(
        MakeCall(QStringLiteral("CariJudulArtis"),
                 {IntegerArgument(text.isEmpty() ? 1 : 0), IntegerArgument(group),
                  IntegerArgument(category), IntegerArgument(mode), byTitle ? pattern : QString(),
                  byTitle ? QString() : pattern, IntegerArgument(from), IntegerArgument(count)}),
        [reply, from, count](const VenueDbOutcome& outcome) {
            // The callback captures the reply and two numbers but not `this`, so it does not touch
            // the search object.
            if (!outcome.ok) {
                ReplyDatabaseFailure(reply, outcome);
                return;
            }
            QJsonArray songs;
            for (int i = 0; i < outcome.result.rows.size(); ++i) {
                const DbRow row(outcome.result, i);
                songs.append(QJsonObject{{"id", row.Integer("idlagu")},
                                         {"title", row.Text("judul")},
                                         {"artist", row.Text("artis")}});
            }
            // Sends `from` and `count` back, so that the page can tell which part of the list this
            // is.
            reply->Json(200, QJsonObject{{"songs", songs}, {"from", from}, {"count", count}});
        },
        5, context_);
}
