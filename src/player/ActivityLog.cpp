#include "player/ActivityLog.h"

#include "shared/Failure.h"
#include "shared/LogLine.h"

#include <QDataStream>
#include <QIODevice>

namespace {

QByteArray CompressRun(const QStringList& lines)
{
    QByteArray plain;
    QDataStream out(&plain, QIODevice::WriteOnly);
    out << lines;
    // zlib's fastest level: it runs under the log's lock, which the window thread also takes,
    // and a higher level saves little more on lines like these.
    QByteArray run = qCompress(plain, 1);
    // qCompress leaves the room it reserved for the worst case, as large as the plain lines.
    run.squeeze();
    return run;
}

QStringList DecompressRun(const QByteArray& run)
{
    QStringList lines;
    QDataStream in(qUncompress(run));
    in >> lines;
    return lines;
}

} // namespace

ActivityLog::ActivityLog(const QString& firstLine)
    : newestLines_{firstLine}
{
}

void ActivityLog::AddLog(const QString& message)
{
    std::lock_guard guard(lock_);
    // The time is taken under the lock, so the lines' times never go backwards.
    Add(FormatLogLine(QTime::currentTime(), message));
}

void ActivityLog::AppendLine(const QString& line)
{
    std::lock_guard guard(lock_);
    Add(line);
}

void ActivityLog::Add(const QString& line)
{
    newestLines_.append(line);
    if (copy_)
        copy_(line);
    CompressFullRun();
}

void ActivityLog::CopyLinesTo(std::function<void(const QString& line)> copy)
{
    std::lock_guard guard(lock_);
    copy_ = std::move(copy);
    if (copy_)
        for (const QString& line : AllLines())
            copy_(line);
}

void ActivityLog::CompressFullRun()
{
    if (newestLines_.size() < kLinesPerRun)
        return;
    compressedRuns_.push_back(CompressRun(newestLines_));
    newestLines_ = QStringList(); // gives the lines' memory back, not only their slots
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
    return AllLines();
}

QStringList ActivityLog::AllLines() const
{
    QStringList lines;
    lines.reserve(qsizetype(compressedRuns_.size()) * kLinesPerRun + newestLines_.size());
    for (const QByteArray& run : compressedRuns_)
        lines += DecompressRun(run);
    lines += newestLines_;
    return lines;
}

bool ActivityLog::IsEmpty() const
{
    std::lock_guard guard(lock_);
    return compressedRuns_.empty() && newestLines_.isEmpty();
}

void ActivityLog::Clear()
{
    std::lock_guard guard(lock_);
    compressedRuns_.clear();
    newestLines_.clear();
}
