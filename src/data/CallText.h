#pragma once

#include <QString>

// Every stored-procedure call of the system, as the text handed to the database layer.
// Integers are written in decimal, texts quoted with inner quotes doubled, no blanks; each text
// ends in ";" or not as its call is written here (the database layer takes both forms).
namespace CallText {

QString Validasi_room(const QString& computerName);
QString validasi(int roomId);
QString Mapping(int roomId);
QString CekRoom_id(int roomId);
QString DeleteLaguALLPlaylist(const QString& roomName);
QString SelectLaguFomPlaylist(int playlistEntryId, const QString& roomName);
QString SelectLagu(int songId);
QString ListPlayList(const QString& roomName);
QString Selectnextsong(const QString& roomName);
QString CariJudulArtis(int emptyTextFlag, int group, int category, int mode,
                       const QString& titlePattern, const QString& artistPattern);
QString RunningText(const QString& roomName);
QString setRamdom(int roomId, const QString& code);
QString Koneksi(int roomId);
QString SavePopularSong(int songId);

} // namespace CallText
