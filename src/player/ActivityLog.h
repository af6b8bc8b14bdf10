#pragma once

#include "shared/LineLog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <mutex>
#include <vector>

// The activity log of the player window: an ordered list of lines that grows while the window
// lives. Safe from any thread: each call adds one whole line, in completion order. A line never
// holds a line break or another control character: any that a message carries is written
// escaped ("\r", "\n", "\xNN"), so every call adds exactly one line to the log file.
//
// A night of requests writes hundreds of thousands of lines, all of which go into the log file
// at close. So that they do not hold the room's memory meanwhile, every full run of lines is
// kept compressed (log lines repeat themselves and shrink about tenfold); only the newest run
// is kept as plain lines.
//
// The log holds at most MaxBytes of lines, counted as the log file holds them, and takes at most
// MaxBytes of memory for them (a busy night writes a few MiB), so that a flood of lines cannot
// take the PC's memory: beyond that, the oldest runs after the first (the start-up's lines) are
// dropped, and in their place the log holds one line "*hh:mm:ss =>Activity log: N lines (S)
// dropped here to stay within 64 MiB", with the time of the last line dropped. The journal that
// follows the log keeps every line up to a bound of its own.
class ActivityLog final : public LineLog {
public:
    // Lines kept plain before they are compressed together.
    static constexpr qsizetype kLinesPerRun = 2048;
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    explicit ActivityLog(const QString& firstLine);

    // Appends "*hh:mm:ss =>" + message, with the local time of the call.
    void AddLog(const QString& message) override;
    // Appends a line as it is (the request frame logs commands and answers bare).
    void AppendLine(const QString& line) override;

    // Runs one guarded step: a failure it raises becomes the line context + the failure's
    // message (the context text ends in a blank), and the caller goes on. True when the step
    // ended without a failure.
    bool LoggedStep(const QString& context, const std::function<void()>& step);

    // From now on every line is also handed to `copy`, beginning with the lines already there;
    // all under the log's lock, so the copy gets the log's own order and no line twice, and a
    // line is in the copy before the call that added it returns. An empty function ends the
    // copying: no call of the previous one is under way when this returns.
    void CopyLinesTo(std::function<void(const QString& line)> copy);

    QStringList Lines() const;
    // The lines as the log file holds them, made one run at a time (no plain copy of the whole
    // log on the way).
    QByteArray FileContent() const;
    bool IsEmpty() const;
    void Clear();

    // The bound, kMaxBytes unless lowered (a test's flood then stays short). At least 1 KiB.
    void SetMaxBytes(qint64 maxBytes);
    qint64 MaxBytes() const;
    // The log file bytes of the lines held now, the dropped-lines line included.
    qint64 HeldBytes() const;
    // The memory the lines take now: the compressed runs and the plain lines.
    qint64 MemoryBytes() const;

private:
    struct Run {
        QByteArray compressed;
        qsizetype lines = 0;
        qint64 fileBytes = 0;
        QTime lastLineAt; // when the run's last line was added
    };

    // Called with the lock held.
    void Add(const QString& line);
    void CompressNewestRun();
    void DropOldRuns();
    QString DroppedLine() const;
    // Hands each held line, in order, to `take`, one run at a time.
    void ForEachLine(const std::function<void(const QString&)>& take) const;
    qint64 RunBytesBound() const;
    qint64 HeldFileBytes() const;

    mutable std::mutex lock_;
    std::vector<Run> runs_; // oldest first
    QStringList newestLines_;
    qint64 newestFileBytes_ = 0;
    qint64 newestMemoryBytes_ = 0;
    qint64 runsFileBytes_ = 0;
    qint64 runsCompressedBytes_ = 0;
    qint64 maxBytes_ = kMaxBytes;
    // What was dropped after the first run.
    qint64 droppedLines_ = 0;
    qint64 droppedBytes_ = 0;
    qint64 droppedLineBytes_ = 0; // the file bytes of the line that says so
    QTime lastDroppedAt_;
    std::function<void(const QString&)> copy_;
};
