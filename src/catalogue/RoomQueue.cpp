#include "catalogue/RoomQueue.h"

#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "shared/Failure.h"

RoomQueue::RoomQueue(Tfmodule& module)
    : module_(module)
    , entries_(&module.AdoConn, QStringLiteral("ADOplaylist"))
    , next_(&module.AdoConn, QStringLiteral("SPNextSong"))
{
}

QueueListing RoomQueue::List(const QString& room)
{
    listingFailure_.clear();
    listingUnanswered_ = false;
    try {
        module_.Connected();
        entries_.Close();
        entries_.SetCommandText(CallText::ListPlayList(room));
        entries_.Open();
    } catch (const std::exception& failure) {
        listingFailure_ = FailureMessage(failure);
        listingUnanswered_ = IsNoAnswer(failure);
        throw;
    }

    QueueListing listing;
    try {
        for (entries_.First(); !entries_.Eof(); entries_.Next()) {
            QueueEntry entry;
            entry.title = entries_.FieldByName(QStringLiteral("judul")).AsString();
            entry.artist = entries_.FieldByName(QStringLiteral("artis")).AsString();
            entry.entry = entries_.FieldByName(QStringLiteral("idplaylist")).AsInteger();
            entry.song = entries_.FieldByName(QStringLiteral("idlagu")).AsInteger();
            listing.entries.push_back(std::move(entry));
        }
    } catch (const std::exception& failure) {
        listingFailure_ = FailureMessage(failure);
        return listing; // the entries read so far
    }
    listing.complete = true;
    listing.count = entries_.RecordCount();
    return listing;
}

std::optional<NextSong> RoomQueue::Next(const QString& room)
{
    next_.Close();
    next_.SetCommandText(CallText::Selectnextsong(room));
    next_.Open();
    if (next_.RecordCount() < 1)
        return std::nullopt;
    return NextSong{next_.FieldByName(QStringLiteral("judul")).AsString(),
                    next_.FieldByName(QStringLiteral("artis")).AsString()};
}
