// The room's queue in the touch area: the list (head first), its count and the next song. The
// queue is listed off the window thread; the list is filled when the listing comes back.
#include "catalogue/RoomQueue.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "shared/TruncText.h"

#include <QLabel>
#include <QLineEdit>

void Tfplayer::PlaylistView(RoomQueue::Then then)
{
    roomQueue.List(Sys_Room->text(), std::move(then));
}

void Tfplayer::ShowQueueListing(const QueueListing& queue)
{
    // Silent on any failure: what was shown before it stays.
    if (!queue.answered)
        return;
    lvPlaylist->clear();
    lvPlaylist->BeginUpdate();
    for (const QueueEntry& entry : queue.entries)
        lvPlaylist->AddRow(QStringLiteral("<html>") + TruncText(entry.title, 30) +
                               QStringLiteral(" - ") + TruncText(entry.artist, 30) +
                               QStringLiteral("</html>"),
                           entry.entry, QString::number(entry.song));
    lvPlaylist->EndUpdate();
    if (!queue.complete)
        return; // the count and the next song stay as they were
    lblCountPlaylist->setText(QString::number(queue.count));
    if (!queue.nextRead)
        return;
    tvNotes->NextSongListed(queue.next);
    if (queue.next)
        LNextSong->setText(TruncText(queue.next->title, 20) + QStringLiteral(" - ") +
                           TruncText(queue.next->artist, 20));
    else
        LNextSong->setText(QStringLiteral("No Song"));
}
