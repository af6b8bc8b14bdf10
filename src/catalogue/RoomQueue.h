#pragma once

#include "catalogue/CatalogueWorker.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class Tfmodule;

// One song in the room's queue.
struct QueueEntry {
    int entry = 0; // the queue's own number for it
    int song = 0;
    QString title;
    QString artist;
};

// The song that plays next.
struct NextSong {
    QString title;
    QString artist;
};

// The room's queue as the catalogue listed it once.
struct QueueListing {
    bool answered = false;           // the listing call answered: its entries replace those shown
    std::vector<QueueEntry> entries; // head first, up to a row that could not be read
    bool complete = false;           // every row was read
    int count = 0;                   // the songs in the queue
    bool nextRead = false;           // the next song was asked for and read
    std::optional<NextSong> next;    // none when the queue is empty
    QString failure;                 // why the listing ended early; empty when it did not
    bool unanswered = false;         // the server gave no answer (DbNoAnswer) to the listing
};

// The room's queue in the catalogue ("ListPlayList(" and "Selectnextsong("), listed on a thread
// and a session of the queue's own, so that the window never waits for the catalogue. A newer
// listing supersedes an older one still waiting for the server; the newest listing's result is
// handed to `show` on the window thread, and then to whoever asked for a listing since the last
// one shown, in the order they asked: each of them gets a listing at least as new as its own.
class RoomQueue {
public:
    using Show = std::function<void(const QueueListing&)>;
    using Then = std::function<void(const QueueListing&)>;

    RoomQueue(Tfmodule& module, QObject* window, Show show);

    // Window thread: lists the queue of `room` and returns at once; `then` (may be empty) runs
    // on the window thread after `show` has shown the listing.
    void List(const QString& room, Then then = {});

    // Window thread: a listing was asked for whose result has not been shown yet.
    bool Waiting() const { return worker_.Busy(); }

private:
    void Shown(const QueueListing& listing);

    Tfmodule& module_;
    Show show_;
    std::vector<Then> then_; // window thread
    CatalogueWorker worker_; // last: it ends first, before what its results use
};

// One listing of the queue of `room` on `session`. Never raises: a failure ends the listing where
// it happened, and closes the session.
QueueListing ListRoomQueue(DbConnection& session, const QString& room);
