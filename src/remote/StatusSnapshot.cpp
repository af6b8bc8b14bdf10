/*
 * Formats the four status values as the poll's answer and hands them between threads as one locked
 * copy.
 */
#include "remote/StatusSnapshot.h"

QString PlaybackStatus::Answer() const
{
    // Song 12 at 30 of 200, level 50, gives "11#12;200;30;50".
    return QStringLiteral("11#") + QString::number(song) + QLatin1Char(';') +
           QString::number(progressMaximum) + QLatin1Char(';') + QString::number(progressPosition) +
           QLatin1Char(';') + QString::number(microphoneLevel);
}

void StatusSnapshot::Publish(const PlaybackStatus& status)
{
    if (status == lastPublished_)
        return;
    lastPublished_ = status;
    std::lock_guard guard(lock_);
    shared_ = status;
}

PlaybackStatus StatusSnapshot::Read() const
{
    std::lock_guard guard(lock_);
    return shared_;
}
