/*
 * Builds the text of each catalogue procedure call: numbers go in through arg(), texts through
 * Quoted().
 */
#include "roomcatalog/CatalogueToolCalls.h"

#include "shared/Quote.h"

namespace CatalogueToolCalls {

QString ListLaguKatalog(int after, int count, const QString& text)
{
    return QStringLiteral("ListLaguKatalog(%1,%2,").arg(after).arg(count) + Quoted(text) +
           QStringLiteral(");");
}

QString SetLoudnessLagu(int songId, int vol, int centiLufs)
{
    return QStringLiteral("SetLoudnessLagu(%1,%2,%3);").arg(songId).arg(vol).arg(centiLufs);
}

QString AddLaguKatalog(const QString& title, const QString& artist, const QString& path, int voc,
                       int xvoc, int vol, int centiLufs)
{
    // The four numbers are filled into the last literal before it is joined on, so a title like
    // "100%1" is never taken as a place for a number.
    return QStringLiteral("AddLaguKatalog(") + Quoted(title) + QLatin1Char(',') + Quoted(artist) +
           QLatin1Char(',') + Quoted(path) +
           QStringLiteral(",%1,%2,%3,%4);").arg(voc).arg(xvoc).arg(vol).arg(centiLufs);
}

} // namespace CatalogueToolCalls
