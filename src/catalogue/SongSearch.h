#pragma once

#include "platform/DbDataset.h"

#include <QString>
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
};

// The catalogue search of the touch area: one call for the search text, of at most 50 songs,
// each search on a connection of its own that is closed afterwards. Window thread only.
class SongSearch {
public:
    explicit SongSearch(Tfmodule& module);

    // Never raises: a failure ends the songs found where it happened.
    SongSearchResult Find(const SongSearchRequest& request);

    // The call of the latest search.
    const QString& CallText() const { return dataset_.CommandText(); }

private:
    Tfmodule& module_;
    StoredProcDataset dataset_;
};
