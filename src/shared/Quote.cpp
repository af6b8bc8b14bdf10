/*
 * Quotes a text for a call: it's becomes 'it''s'.
 */
#include "shared/Quote.h"

QString Quoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}
