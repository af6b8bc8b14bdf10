// The room's queue in the touch area: the list (head first), its count and the next song.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "shared/TruncText.h"

#include <QLabel>
#include <QLineEdit>

// The two calls for the room named in Sys_Room share one try block, so a failure while the rows
// are read also skips the count and the next song, and those labels keep their earlier text.
void Tfplayer::PlaylistView()
{
    // Silent on any failure: what was done before it stays.
    try {
        module.Connected();
        ADOplaylist.Close();
        ADOplaylist.SetCommandText(CallText::ListPlayList(Sys_Room->text()));
        ADOplaylist.Open();

        // The rows are cleared only once the call has opened, so a call that fails there leaves
        // the earlier list on screen.
        lvPlaylist->clear();
        lvPlaylist->BeginUpdate();
        // The guard pairs EndUpdate with BeginUpdate even when a row throws halfway. It lives
        // until the end of the try block, so the next song is read before the update ends.
        struct EndUpdate {
            SmoothListBox* list;
            ~EndUpdate() { list->EndUpdate(); }
        } endUpdate{lvPlaylist};
        for (ADOplaylist.First(); !ADOplaylist.Eof(); ADOplaylist.Next()) {
            const QString notes =
                QStringLiteral("<html>") +
                TruncText(ADOplaylist.FieldByName(QStringLiteral("judul")).AsString(), 30) +
                QStringLiteral(" - ") +
                TruncText(ADOplaylist.FieldByName(QStringLiteral("artis")).AsString(), 30) +
                QStringLiteral("</html>");
            // Each row carries two numbers: idplaylist as an integer and idlagu as text.
            lvPlaylist->AddRow(
                notes, ADOplaylist.FieldByName(QStringLiteral("idplaylist")).AsInteger(),
                QString::number(ADOplaylist.FieldByName(QStringLiteral("idlagu")).AsInteger()));
        }
        lblCountPlaylist->setText(QString::number(ADOplaylist.RecordCount()));

        SPNextSong.Close();
        SPNextSong.SetCommandText(CallText::Selectnextsong(Sys_Room->text()));
        SPNextSong.Open();
        if (SPNextSong.RecordCount() >= 1)
            LNextSong->setText(
                TruncText(SPNextSong.FieldByName(QStringLiteral("judul")).AsString(), 20) +
                QStringLiteral(" - ") +
                TruncText(SPNextSong.FieldByName(QStringLiteral("artis")).AsString(), 20));
        else
            LNextSong->setText(QStringLiteral("No Song"));
    } catch (const std::exception&) {
    }
}
