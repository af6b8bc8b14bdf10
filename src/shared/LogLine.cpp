/*
 * Builds a log line from the given time, reading no clock.
 */
#include "shared/LogLine.h"

QString FormatLogLine(const QTime& time, const QString& message)
{
    return QLatin1Char('*') + time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" =>") +
           message;
}
