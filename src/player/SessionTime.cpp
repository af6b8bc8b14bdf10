/*
 * Turns the distance between two times into clock text, dropping the sign so that a start later
 * than now still reads as a positive time.
 */
#include "player/SessionTime.h"

#include <cstdlib>

QString ElapsedTimeText(const QDateTime& start, const QDateTime& now)
{
    const qint64 seconds = std::llabs(start.secsTo(now));
    const qint64 minutes = seconds / 60;
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    // For example, 3725 seconds are 62 whole minutes, which gives 01:02:05.
    return twoDigits(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60) + QLatin1Char(':') +
           twoDigits(seconds % 60);
}
