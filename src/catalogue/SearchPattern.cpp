/*
 * Rewrites a search text into a database pattern by three replacements in a fixed order.
 */
#include "catalogue/SearchPattern.h"

QString SearchPattern(const QString& keyword)
{
    QString pattern = keyword;
    // This must come first, or it would strip the backslash added next: "50% up" becomes
    // "50\%%up".
    pattern.remove(QLatin1Char('\\'));
    pattern.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    pattern.replace(QLatin1Char(' '), QLatin1Char('%'));
    return pattern;
}
