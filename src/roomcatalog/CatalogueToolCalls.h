#pragma once

#include <QString>

// The call texts of the catalogue tool's procedures (db/catalogue-tool-procedures.sql), written
// like the player's: integers in decimal, texts quoted with inner quotes doubled, no blanks.
namespace CatalogueToolCalls {

// Up to `count` songs after the id `after` whose title, artist or path holds `text`.
QString ListLaguKatalog(int after, int count, const QString& text);
// The song's vol and the loudness it was measured at, in hundredths of a LUFS.
QString SetLoudnessLagu(int songId, int vol, int centiLufs);
QString AddLaguKatalog(const QString& title, const QString& artist, const QString& path, int voc,
                       int xvoc, int vol, int centiLufs);

} // namespace CatalogueToolCalls
