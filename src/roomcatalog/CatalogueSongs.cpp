/*
 * Reads and writes the song catalogue through stored procedures. Songs and the room's id go over
 * the module's AdoConn, the room's drive letters over AdoAuthen, and each call makes sure of its
 * connection first. ChosenRoom supplies the id that RoomDrives needs, and both writers pass
 * loudness through CentiLufs so that they send the same scale.
 */
#include "roomcatalog/CatalogueSongs.h"

#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/ComputerName.h"
#include "platform/DbDataset.h"
#include "roomcatalog/CatalogueToolCalls.h"
#include "shared/Failure.h"

#include <algorithm>
#include <cmath>

namespace {

// Both the page size asked for and the mark by which ReadCatalogueSongs knows the last page.
constexpr int kPageRows = 5000;

// Returns the call prepared but not run: the caller uses Open for rows or ExecProc when it wants
// none.
StoredProcDataset CatalogueCall(Tfmodule& module, const QString& text)
{
    module.Connected();
    StoredProcDataset call(&module.AdoConn, QStringLiteral("SpCatalogue"));
    call.CommandTimeout = 60;
    call.SetCommandText(text);
    return call;
}

} // namespace

QVector<CatalogueSong> ReadCatalogueSongs(Tfmodule& module, const QString& filter)
{
    QVector<CatalogueSong> songs;
    // Each page starts after the last id of the one before, so the rows must come in rising id
    // order or songs would be skipped or repeated. 12000 songs come as 5000, 5000 and 2000, and
    // the short page ends the loop; exactly 10000 take a third, empty page.
    for (int after = 0;;) {
        StoredProcDataset page =
            CatalogueCall(module, CatalogueToolCalls::ListLaguKatalog(after, kPageRows, filter));
        page.Open();
        int rows = 0;
        for (page.First(); !page.Eof(); page.Next(), ++rows) {
            CatalogueSong song;
            song.id = page.FieldByName(QStringLiteral("idlagu")).AsInteger();
            song.title = page.FieldByName(QStringLiteral("judul")).AsString();
            song.artist = page.FieldByName(QStringLiteral("artis")).AsString();
            song.path = page.FieldByName(QStringLiteral("path")).AsString();
            song.voc = page.FieldByName(QStringLiteral("voc")).AsInteger();
            song.xvoc = page.FieldByName(QStringLiteral("xvoc")).AsInteger();
            song.vol = page.FieldByName(QStringLiteral("vol")).AsInteger();
            const DbField lufs = page.FieldByName(QStringLiteral("lufs"));
            // A null leaves lufs empty, which keeps "not measured" apart from a measured 0.
            if (!lufs.IsNull())
                song.lufs = lufs.AsString().toDouble();
            after = song.id;
            songs.append(song);
        }
        if (rows < kPageRows)
            return songs;
    }
}

int ChosenRoom(Tfmodule& module, int roomId)
{
    // A given id is taken as it is, without asking the catalogue whether the room exists.
    if (roomId > 0)
        return roomId;
    const QString name = ComputerName();
    StoredProcDataset call = CatalogueCall(module, CallText::Validasi_room(name));
    call.Open();
    const int id = call.FieldByName(QStringLiteral("idroom")).AsInteger();
    if (id == 0)
        throw Failure(QStringLiteral("no room of the catalogue has this PC's name \"%1\": name the "
                                     "room whose shares to search with --room ID")
                          .arg(name));
    return id;
}

QStringList RoomDrives(Tfmodule& module, int roomId)
{
    module.ConnectedAuthen();
    StoredProcDataset call(&module.AdoAuthen, QStringLiteral("SpCallAuthen"));
    call.SetCommandText(CallText::Mapping(roomId));
    call.Open();
    QStringList drives;
    // The row order is kept because the first drive that has a song's file wins.
    for (call.First(); !call.Eof(); call.Next())
        drives.append(call.FieldByName(QStringLiteral("drive")).AsString());
    if (drives.isEmpty())
        throw Failure(
            QStringLiteral("room %1 has no song shares (authentification.sharelagu)").arg(roomId));
    return drives;
}

// Limits to -70 to 0 before rounding to the nearest hundredth: -16.237 gives -1624, -80 gives
// -7000 and 1.5 gives 0.
int CentiLufs(double lufs)
{
    return int(std::lround(std::clamp(lufs, -70.0, 0.0) * 100));
}

void WriteLoudness(Tfmodule& module, int songId, int vol, double lufs)
{
    CatalogueCall(module, CatalogueToolCalls::SetLoudnessLagu(songId, vol, CentiLufs(lufs)))
        .ExecProc();
}

// A song without a measurement is sent with a loudness of 0.
int AddSong(Tfmodule& module, const CatalogueSong& song)
{
    StoredProcDataset call =
        CatalogueCall(module, CatalogueToolCalls::AddLaguKatalog(song.title, song.artist, song.path,
                                                                 song.voc, song.xvoc, song.vol,
                                                                 CentiLufs(song.lufs.value_or(0))));
    // Opened rather than just executed, because the procedure answers with a row that holds the
    // new id.
    call.Open();
    return call.FieldByName(QStringLiteral("idlagu")).AsInteger();
}
