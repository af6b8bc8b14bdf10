#pragma once

#include "shared/LineLog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

// The activity log of the player window: an ordered list of lines that only grows while the
// window lives. Safe from any thread: each call adds one whole line, in completion order.
//
// A night of requests writes hundreds of thousands of lines, all of which go into the log file
// at close. So that they do not hold the room's memory meanwhile, every full run of lines is
// kept compressed (log lines repeat themselves and shrink about tenfold); only the newest run
// is kept as plain lines.
class ActivityLog final : public LineLog {
public:
    // Lines kept plain before they are compressed together.
    static constexpr qsizetype kLinesPerRun = 2048;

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
    bool IsEmpty() const;
    void Clear();

private:
    // Called with the lock held.
    void Add(const QString& line);
    void CompressFullRun();
    QStringList AllLines() const;

    mutable std::mutex lock_;
    std::vector<QByteArray> compressedRuns_; // oldest first, kLinesPerRun lines each
    QStringList newestLines_;
    std::function<void(const QString&)> copy_;
};
