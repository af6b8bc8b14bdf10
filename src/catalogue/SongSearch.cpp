/*
 * Turns a search request into a call text, has the worker run it on a catalogue session, and
 * brings the rows back as one result. Start belongs to the window thread and FindSongs runs as the
 * worker's job, so the two share no data except copies. A failure travels inside the result
 * instead of as an exception, next to the songs read before it.
 */
#include "catalogue/SongSearch.h"

#include "catalogue/SearchPattern.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/DbDataset.h"

SongSearch::SongSearch(Tfmodule& module, QObject* window, Show show)
    : module_(module)
    , show_(std::move(show))
    , worker_(window)
{
}

void SongSearch::Start(const SongSearchRequest& request)
{
    // Set before the job is handed over, so that CallText() names the new search at once. The job
    // captures copies of this text and of show_, and so reads no member from the other thread.
    callText_ = SongSearchCallText(request);
    worker_.Run(module_.CatalogueConnectionString(), [show = show_,
                                                      callText = callText_](DbConnection& session) {
        // The result travels by value: the window shows it after this call is over.
        return std::function<void()>([show, found = FindSongs(session, callText)] { show(found); });
    });
}

QString SongSearchCallText(const SongSearchRequest& request)
{
    const QString pattern = SearchPattern(request.keyword);
    // Just one of the last two arguments carries the pattern: with byTitle false the title is a
    // null string and the artist gets it.
    return CallText::CariJudulArtis(request.emptyText ? 1 : 0, request.group, request.category,
                                    request.mode, request.byTitle ? pattern : QString(),
                                    request.byTitle ? QString() : pattern);
}

SongSearchResult FindSongs(DbConnection& session, const QString& callText)
{
    SongSearchResult result;
    result.callText = callText;
    StoredProcDataset AdoSpFlast(&session, QStringLiteral("AdoSpFlast"));
    AdoSpFlast.MaxRecords = 50;
    AdoSpFlast.CommandTimeout = SongSearch::kTimeoutSeconds;
    try {
        AdoSpFlast.SetCommandText(callText);
        AdoSpFlast.Open();
        // Set before the first row is read: a search that finds nothing has still answered, with
        // an empty list.
        result.answered = true;
        for (AdoSpFlast.First(); !AdoSpFlast.Eof(); AdoSpFlast.Next()) {
            FoundSong found;
            found.song = AdoSpFlast.FieldByName(QStringLiteral("idlagu")).AsInteger();
            found.title = AdoSpFlast.FieldByName(QStringLiteral("judul")).AsString();
            found.artist = AdoSpFlast.FieldByName(QStringLiteral("artis")).AsString();
            result.songs.push_back(std::move(found));
        }
    } catch (const std::exception& failure) {
        // The songs read so far stay.
        result.failure = FailureMessage(failure);
        result.unanswered = IsNoAnswer(failure);
        session.Close(); // the next search starts on a fresh session
    }
    AdoSpFlast.Close();
    return result;
}
