#pragma once

#include "catalogue/CatalogueWorker.h"

#include <QString>
#include <functional>
#include <vector>

class Tfmodule;

// One song the search found.
struct FoundSong {
    int song = 0;
    QString title;
    QString artist;
};

// What one search asks for.
struct SongSearchRequest {
    bool emptyText = false; // the guest's search text is empty
    int group = 0;
    int category = 0;
    int mode = 0;
    bool byTitle = true; // the keyword is a title's; otherwise an artist's
    QString keyword;
};

// What one search gave.
struct SongSearchResult {
    QString callText;             // the call as it was run, also when it failed
    bool answered = false;        // the catalogue answered: its songs replace those shown
    std::vector<FoundSong> songs; // in the catalogue's order, up to a row that could not be read
    QString failure;              // why the search ended early; empty when it did not
    bool unanswered = false;      // the server gave no answer (DbNoAnswer): it may answer later
};

// The catalogue search of the touch area: one call for the search text, of at most 50 songs.
// Searches run on the search's own thread and session, so that the window never waits for the
// catalogue; each result is handed to `show` on the window thread. A newer search supersedes
// one still waiting for the server, whose result is never shown.
class SongSearch {
public:
    using Show = std::function<void(const SongSearchResult&)>;

    // A search may scan the whole catalogue.
    static constexpr int kTimeoutSeconds = 50;

    SongSearch(Tfmodule& module, QObject* window, Show show);

    // Window thread: starts the search and returns at once.
    void Start(const SongSearchRequest& request);

    // Window thread: a search was started whose result has not been shown yet.
    bool Waiting() const { return worker_.Busy(); }

    // The call of the latest search.
    const QString& CallText() const { return callText_; }

private:
    Tfmodule& module_;
    Show show_;
    QString callText_;
    CatalogueWorker worker_;
};

// The call text of a search.
QString SongSearchCallText(const SongSearchRequest& request);

// One search on `session`. Never raises: a failure ends the songs found where it happened, and
// closes the session.
SongSearchResult FindSongs(DbConnection& session, const QString& callText);
