// The room's queue in the touch area: the list (head first), its count and the next song.
#include "catalogue/RoomQueue.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "shared/TruncText.h"

#include <QLabel>
#include <QLineEdit>

void Tfplayer::PlaylistView()
{
    // Silent on any failure: what was shown before it stays.
    try {
        const QString room = Sys_Room->text();
        const QueueListing queue = roomQueue.List(room);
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

        const std::optional<NextSong> next = roomQueue.Next(room);
        if (next)
            LNextSong->setText(TruncText(next->title, 20) + QStringLiteral(" - ") +
                               TruncText(next->artist, 20));
        else
            LNextSong->setText(QStringLiteral("No Song"));
    } catch (const std::exception&) {
    }
}
