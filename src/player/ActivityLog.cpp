#include "player/ActivityLog.h"

#include "player/LogFile.h"
#include "shared/Failure.h"
#include "shared/LogLine.h"
#include "shared/PeerText.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>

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

// The bytes the line takes in the log file: its UTF-8 and the CR LF.
qint64 FileBytes(const QString& line)
{
    qint64 bytes = 2;
    for (const QChar unit : line) {
        const char16_t c = unit.unicode();
        // A surrogate pair is four bytes, two for each half.
        bytes += c < 0x80 ? 1 : c < 0x800 || unit.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

// What a plain line holds in memory: its characters and the string's own header.
qint64 MemoryOf(const QString& line)
{
    return qint64(line.size()) * 2 + 32;
}

} // namespace

ActivityLog::ActivityLog(const QString& firstLine)
{
    newestLines_.append(firstLine);
    newestFileBytes_ = FileBytes(firstLine);
    newestMemoryBytes_ = MemoryOf(firstLine);
}

void ActivityLog::AddLog(const QString& message)
{
    const QString oneLine = OneLine(message);
    std::lock_guard guard(lock_);
    // The time is taken under the lock, so the lines' times never go backwards.
    Add(FormatLogLine(QTime::currentTime(), oneLine));
}

void ActivityLog::AppendLine(const QString& line)
{
    const QString oneLine = OneLine(line);
    std::lock_guard guard(lock_);
    Add(oneLine);
}

void ActivityLog::Add(const QString& line)
{
    newestLines_.append(line);
    newestFileBytes_ += FileBytes(line);
    newestMemoryBytes_ += MemoryOf(line);
    if (copy_)
        copy_(line);
    if (newestLines_.size() >= kLinesPerRun || newestFileBytes_ >= RunBytesBound())
        CompressNewestRun();
    DropOldRuns();
}

void ActivityLog::CopyLinesTo(std::function<void(const QString& line)> copy)
{
    std::lock_guard guard(lock_);
    copy_ = std::move(copy);
    if (copy_)
        ForEachLine(copy_);
}

qint64 ActivityLog::RunBytesBound() const
{
    // A run is a small part of the bound, so that dropping one keeps most of the log.
    return std::min<qint64>(1024 * 1024, maxBytes_ / 8);
}

void ActivityLog::CompressNewestRun()
{
    Run run{CompressRun(newestLines_), newestLines_.size(), newestFileBytes_, QTime::currentTime()};
    runsFileBytes_ += run.fileBytes;
    runsCompressedBytes_ += run.compressed.size();
    runs_.push_back(std::move(run));
    newestLines_ = QStringList(); // gives the lines' memory back, not only their slots
    newestFileBytes_ = newestMemoryBytes_ = 0;
}

void ActivityLog::DropOldRuns()
{
    // The first run, with the start-up's lines, always stays.
    while (runs_.size() >= 2 &&
           (HeldFileBytes() > maxBytes_ || runsCompressedBytes_ + newestMemoryBytes_ > maxBytes_)) {
        const Run& dropped = runs_[1];
        droppedLines_ += dropped.lines;
        droppedBytes_ += dropped.fileBytes;
        lastDroppedAt_ = dropped.lastLineAt;
        runsFileBytes_ -= dropped.fileBytes;
        runsCompressedBytes_ -= dropped.compressed.size();
        runs_.erase(runs_.begin() + 1);
        droppedLineBytes_ = FileBytes(DroppedLine());
    }
}

QString ActivityLog::DroppedLine() const
{
    return FormatLogLine(lastDroppedAt_, QStringLiteral("Activity log: %1 lines (%2) dropped here "
                                                        "to stay within %3")
                                             .arg(droppedLines_)
                                             .arg(SizeText(droppedBytes_), SizeText(maxBytes_)));
}

void ActivityLog::ForEachLine(const std::function<void(const QString&)>& take) const
{
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (i == 1 && droppedLines_ > 0)
            take(DroppedLine());
        for (const QString& line : DecompressRun(runs_[i].compressed))
            take(line);
    }
    if (runs_.size() == 1 && droppedLines_ > 0)
        take(DroppedLine());
    for (const QString& line : newestLines_)
        take(line);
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
    QStringList lines;
    lines.reserve(qsizetype(runs_.size()) * kLinesPerRun + newestLines_.size() + 1);
    ForEachLine([&lines](const QString& line) { lines.append(line); });
    return lines;
}

QByteArray ActivityLog::FileContent() const
{
    std::lock_guard guard(lock_);
    QByteArray content;
    content.reserve(HeldFileBytes());
    ForEachLine([&content](const QString& line) { content += LogFileLine(line); });
    return content;
}

bool ActivityLog::IsEmpty() const
{
    std::lock_guard guard(lock_);
    return runs_.empty() && newestLines_.isEmpty();
}

void ActivityLog::Clear()
{
    std::lock_guard guard(lock_);
    runs_.clear();
    newestLines_.clear();
    newestFileBytes_ = newestMemoryBytes_ = runsFileBytes_ = runsCompressedBytes_ = 0;
    droppedLines_ = droppedBytes_ = droppedLineBytes_ = 0;
}

void ActivityLog::SetMaxBytes(qint64 maxBytes)
{
    std::lock_guard guard(lock_);
    maxBytes_ = std::max<qint64>(maxBytes, 1024);
    if (droppedLines_ > 0)
        droppedLineBytes_ = FileBytes(DroppedLine());
    DropOldRuns();
}

qint64 ActivityLog::MaxBytes() const
{
    std::lock_guard guard(lock_);
    return maxBytes_;
}

qint64 ActivityLog::HeldFileBytes() const
{
    return runsFileBytes_ + newestFileBytes_ + droppedLineBytes_;
}

qint64 ActivityLog::HeldBytes() const
{
    std::lock_guard guard(lock_);
    return HeldFileBytes();
}

qint64 ActivityLog::MemoryBytes() const
{
    std::lock_guard guard(lock_);
    return runsCompressedBytes_ + newestMemoryBytes_;
}
