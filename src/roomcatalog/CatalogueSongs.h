#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class Tfmodule;

// A song of the catalogue as the tool reads it.
struct CatalogueSong {
    int id = 0;
    QString title;
    QString artist;
    QString path; // on a share, Windows style: POP\0001.mpg
    int voc = 0;  // audio stream with the guide vocal (0-based, as the player numbers them)
    int xvoc = 0; // audio stream without it
    int vol = 0;
    std::optional<double> lufs; // measured before, when it was
};

// Every song whose title, artist or path holds `filter` (all for an empty one), by id, read page
// by page from the catalogue connection.
QVector<CatalogueSong> ReadCatalogueSongs(Tfmodule& module, const QString& filter);

// The room whose shares the tool searches: `roomId` when above 0, else the room of this PC's
// computer name. Raises a Failure when there is none.
int ChosenRoom(Tfmodule& module, int roomId);

// The drive letters of the room's song shares, in the order the room tries them.
QStringList RoomDrives(Tfmodule& module, int roomId);

// Writes the song's vol and measured loudness.
void WriteLoudness(Tfmodule& module, int songId, int vol, double lufs);

// Adds a song and gives its id.
int AddSong(Tfmodule& module, const CatalogueSong& song);

// A loudness in hundredths of a LUFS, as the procedures take it.
int CentiLufs(double lufs);
