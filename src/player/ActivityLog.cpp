#include "player/ActivityLog.h"

#include "shared/Failure.h"
#include "shared/LogLine.h"

ActivityLog::ActivityLog(const QString& firstLine)
    : lines_{firstLine}
{
}

void ActivityLog::AddLog(const QString& message)
{
    std::lock_guard guard(lock_);
    // The time is taken under the lock, so the lines' times never go backwards.
    lines_.append(FormatLogLine(QTime::currentTime(), message));
}

void ActivityLog::AppendLine(const QString& line)
{
    std::lock_guard guard(lock_);
    lines_.append(line);
}

bool ActivityLog::LoggedStep(const QString& context, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& failure) {
        AddLog(context + FailureMessage(failure));
        return false;
    }
}

QStringList ActivityLog::Lines() const
{
    std::lock_guard guard(lock_);
    return lines_;
}

bool ActivityLog::IsEmpty() const
{
    std::lock_guard guard(lock_);
    return lines_.isEmpty();
}

void ActivityLog::Clear()
{
    std::lock_guard guard(lock_);
    lines_.clear();
}
