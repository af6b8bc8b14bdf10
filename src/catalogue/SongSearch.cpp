/*
 * Runs one catalogue search for each Find and copies the rows into plain values before the dataset
 * and the connection are closed. The result is filled step by step, so after a failure callText,
 * answered and songs show how far the search got.
 */
#include "catalogue/SongSearch.h"

#include "catalogue/SearchPattern.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"

SongSearch::SongSearch(Tfmodule& module)
    : module_(module)
    , dataset_(&module.AdoConn, QStringLiteral("AdoSpFlast"))
{
    dataset_.MaxRecords = 50;
    dataset_.CommandTimeout = 50; // a search may scan the whole catalogue
}

SongSearchResult SongSearch::Find(const SongSearchRequest& request)
{
    SongSearchResult result;
    try {
        const QString pattern = SearchPattern(request.keyword);
        dataset_.Close();
        // Only one of the last two arguments carries the pattern, the title's or the artist's; the
        // other is an empty string.
        dataset_.SetCommandText(CallText::CariJudulArtis(
            request.emptyText ? 1 : 0, request.group, request.category, request.mode,
            request.byTitle ? pattern : QString(), request.byTitle ? QString() : pattern));
        result.callText = dataset_.CommandText();
        module_.Connected();
        dataset_.Open();
        result.answered = true;
        for (dataset_.First(); !dataset_.Eof(); dataset_.Next()) {
            FoundSong found;
            found.song = dataset_.FieldByName(QStringLiteral("idlagu")).AsInteger();
            found.title = dataset_.FieldByName(QStringLiteral("judul")).AsString();
            found.artist = dataset_.FieldByName(QStringLiteral("artis")).AsString();
            result.songs.push_back(std::move(found));
        }
    } catch (const std::exception&) {
        // The songs read so far stay.
    }
    // The catch does not return, so a failed search also comes through here. The connection is the
    // module's own, which is why each Find calls Connected again before opening.
    dataset_.Close();
    module_.AdoConn.Close();
    return result;
}
