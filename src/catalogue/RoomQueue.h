#pragma once

#include "platform/DbDataset.h"

#include <QString>
#include <optional>
#include <vector>

class Tfmodule;

// One song in the room's queue.
struct QueueEntry {
    int entry = 0; // the queue's own number for it
    int song = 0;
    QString title;
    QString artist;
};

// The room's queue as the catalogue lists it.
struct QueueListing {
    std::vector<QueueEntry> entries; // head first, up to a row that could not be read
    bool complete = false;           // every row was read
    int count = 0;                   // the songs in the queue
};

// The song that plays next.
struct NextSong {
    QString title;
    QString artist;
};

// The room's queue in the catalogue: its songs, head first, and the one that plays next. Window
// thread only.
class RoomQueue {
public:
    explicit RoomQueue(Tfmodule& module);

    // Raises when the catalogue does not answer; a row that cannot be read ends the listing.
    QueueListing List(const QString& room);
    // Why the last listing failed (empty when it did not), and whether the server gave no answer.
    const QString& ListingFailure() const { return listingFailure_; }
    bool ListingUnanswered() const { return listingUnanswered_; }
    // None when the queue is empty. Raises when the catalogue does not answer or the song cannot
    // be read.
    std::optional<NextSong> Next(const QString& room);

private:
    Tfmodule& module_;
    StoredProcDataset entries_;
    StoredProcDataset next_;
    QString listingFailure_;
    bool listingUnanswered_ = false;
};
