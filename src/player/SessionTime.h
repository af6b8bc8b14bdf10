#pragma once

#include <QDateTime>
#include <QString>

// The elapsed time of a session as "hh:mm:ss": whole seconds between the start and now, either
// way round; the hours may have more than two digits.
QString ElapsedTimeText(const QDateTime& start, const QDateTime& now);
