/*
 * Splits at the whole delimiter text, keeping empty pieces so that later ones hold their
 * positions.
 */
#include "shared/ParseDelimited.h"

#include "shared/Failure.h"

QStringList ParseDelimited(const QString& value, const QString& delimiter)
{
    if (delimiter.isEmpty())
        throw Failure(QStringLiteral("Parse Delimiter: empty delimiter"));
    return value.split(delimiter, Qt::KeepEmptyParts);
}
