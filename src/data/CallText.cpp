/*
 * Builds each stored-procedure call by joining the procedure's name, its arguments and its closing
 * bracket into one string. The functions share no state and run nothing themselves; numbers pass
 * through Number and texts through Quoted before they enter a statement. The procedure name is
 * part of the literal, so renaming a function here does not change what the database is asked to
 * run.
 */
#include "data/CallText.h"

#include "shared/Quote.h"

namespace CallText {
namespace {

// QString::number ignores the locale, so no grouping comma can split one argument into two:
// 1234567 stays "1234567".
QString Number(int value)
{
    return QString::number(value);
}

} // namespace

QString Validasi_room(const QString& computerName)
{
    return QStringLiteral("Validasi_room(") + Quoted(computerName) + QStringLiteral(");");
}

QString validasi(int roomId)
{
    return QStringLiteral("validasi(") + Number(roomId) + QStringLiteral(");");
}

QString Mapping(int roomId)
{
    return QStringLiteral("Mapping(") + Number(roomId) + QStringLiteral(");");
}

QString CekRoom_id(int roomId)
{
    return QStringLiteral("CekRoom_id(") + Number(roomId) + QStringLiteral(")");
}

QString DeleteLaguALLPlaylist(const QString& roomName)
{
    return QStringLiteral("DeleteLaguALLPlaylist(") + Quoted(roomName) + QStringLiteral(")");
}

QString SelectLaguFomPlaylist(int playlistEntryId, const QString& roomName)
{
    return QStringLiteral("SelectLaguFomPlaylist(") + Number(playlistEntryId) + QLatin1Char(',') +
           Quoted(roomName) + QStringLiteral(")");
}

QString SelectLagu(int songId)
{
    return QStringLiteral("SelectLagu(") + Number(songId) + QStringLiteral(");");
}

QString ListPlayList(const QString& roomName)
{
    return QStringLiteral("ListPlayList(") + Quoted(roomName) + QStringLiteral(");");
}

QString Selectnextsong(const QString& roomName)
{
    return QStringLiteral("Selectnextsong(") + Quoted(roomName) + QStringLiteral(");");
}

// The arguments are matched by position, and the first four are all int, so swapped ones still
// compile. With 0, 1, 2 and 3 the text starts "CariJudulArtis(0,1,2,3,". The patterns are only
// quoted here, so wildcards must already be in them.
QString CariJudulArtis(int emptyTextFlag, int group, int category, int mode,
                       const QString& titlePattern, const QString& artistPattern)
{
    // The first row wanted is always 0 and the number of rows always 20.
    return QStringLiteral("CariJudulArtis(") + Number(emptyTextFlag) + QLatin1Char(',') +
           Number(group) + QLatin1Char(',') + Number(category) + QLatin1Char(',') + Number(mode) +
           QLatin1Char(',') + Quoted(titlePattern) + QLatin1Char(',') + Quoted(artistPattern) +
           QStringLiteral(",0,20);");
}

QString RunningText(const QString& roomName)
{
    return QStringLiteral("RunningText(") + Quoted(roomName) + QStringLiteral(");");
}

QString setRamdom(int roomId, const QString& code)
{
    // The code goes out as quoted text, so leading zeros such as those in "0042" survive.
    return QStringLiteral("setRamdom(") + Number(roomId) + QLatin1Char(',') + Quoted(code) +
           QStringLiteral(");");
}

QString Koneksi(int roomId)
{
    return QStringLiteral("Koneksi(") + Number(roomId) + QStringLiteral(");");
}

QString SavePopularSong(int songId)
{
    return QStringLiteral("SavePopularSong(") + Number(songId) + QStringLiteral(");");
}

} // namespace CallText
