#include "catalogue/RoomQueue.h"

#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/DbDataset.h"
#include "shared/Failure.h"

RoomQueue::RoomQueue(Tfmodule& module, QObject* window, Show show)
    : module_(module)
    , show_(std::move(show))
    , worker_(window)
{
}

void RoomQueue::List(const QString& room, Then then)
{
    if (then)
        then_.push_back(std::move(then));
    worker_.Run(module_.CatalogueConnectionString(), [this, room](DbConnection& session) {
        // The listing travels by value: the window shows it after this call is over. The queue
        // is there while a result can come back: the worker is its own.
        return std::function<void()>(
            [this, listing = ListRoomQueue(session, room)] { Shown(listing); });
    });
}

void RoomQueue::Shown(const QueueListing& listing)
{
    // Those who asked for older listings get this newer one; what they do may ask for more.
    std::vector<Then> then;
    then.swap(then_);
    show_(listing);
    for (const Then& next : then)
        next(listing);
}

QueueListing ListRoomQueue(DbConnection& session, const QString& room)
{
    QueueListing listing;
    StoredProcDataset ADOplaylist(&session, QStringLiteral("ADOplaylist"));
    StoredProcDataset SPNextSong(&session, QStringLiteral("SPNextSong"));
    try {
        ADOplaylist.SetCommandText(CallText::ListPlayList(room));
        try {
            ADOplaylist.Open();
        } catch (const std::exception& failure) {
            listing.unanswered = IsNoAnswer(failure);
            throw;
        }
        listing.answered = true;
        for (ADOplaylist.First(); !ADOplaylist.Eof(); ADOplaylist.Next()) {
            QueueEntry entry;
            entry.title = ADOplaylist.FieldByName(QStringLiteral("judul")).AsString();
            entry.artist = ADOplaylist.FieldByName(QStringLiteral("artis")).AsString();
            entry.entry = ADOplaylist.FieldByName(QStringLiteral("idplaylist")).AsInteger();
            entry.song = ADOplaylist.FieldByName(QStringLiteral("idlagu")).AsInteger();
            listing.entries.push_back(std::move(entry));
        }
        listing.complete = true;
        listing.count = ADOplaylist.RecordCount();

        SPNextSong.SetCommandText(CallText::Selectnextsong(room));
        SPNextSong.Open();
        if (SPNextSong.RecordCount() >= 1)
            listing.next = NextSong{SPNextSong.FieldByName(QStringLiteral("judul")).AsString(),
                                    SPNextSong.FieldByName(QStringLiteral("artis")).AsString()};
        listing.nextRead = true;
    } catch (const std::exception& failure) {
        // What was read so far stays.
        listing.failure = FailureMessage(failure);
        session.Close(); // the next listing starts on a fresh session
    }
    ADOplaylist.Close();
    SPNextSong.Close();
    return listing;
}
