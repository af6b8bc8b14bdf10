#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The activity log's journal: a file in the log folder that follows the log while the window
// lives, so that a power cut or a kill costs at most the last second of the log. It holds the
// lines exactly as the numbered log file would (CR LF ends); a background writer appends the
// new lines at least once a second and has them on the disk every few seconds. The file is
// locked while its run lives, so a second player in the same folder leaves it alone.
//
// A failed write ends the journal for the run (the file keeps its whole lines); the failure is
// reported once through the report function, from the writer's thread.
class LogJournal {
public:
    // How a journal's name ends; never "*.txt", so the log files' numbering does not see it.
    static constexpr const char* kSuffix = ".journal";

    using FailureReport = std::function<void(const QString& message)>;
    using Clock = std::chrono::steady_clock;

    // Makes a new journal in the folder (made when missing) and starts its writer. Raises a
    // Failure when the file cannot be made.
    static std::unique_ptr<LogJournal> Start(const QString& folder, FailureReport report);
    ~LogJournal(); // Stop(); the file stays

    // Queues one line for the writer (any thread). Ignored once the journal stopped or failed.
    void Append(const QString& line);
    // Writes what is queued, has it on the disk and ends the writer.
    void Stop();
    // Stops and deletes the file: the log it follows is safe elsewhere.
    void Remove();

    QString Path() const { return path_; }

private:
    LogJournal(QString path, int handle, FailureReport report);
    void WriterLoop();
    // Writes the lines at the end of the file; false (after the report) when that failed.
    bool Write(const QStringList& lines);
    bool Sync();
    // Ends the journal for the run and reports the error once.
    void Fail(int error);

    const QString path_;
    const int handle_;
    const FailureReport report_;
    std::mutex lock_;
    std::condition_variable wake_;
    QStringList queued_;             // guarded by lock_
    Clock::time_point oldestQueued_; // guarded by lock_: when the first queued line came
    bool stopping_ = false;          // guarded by lock_
    bool accepting_ = true;          // guarded by lock_: false once stopping or failed
    // The writer's own: the length of whole lines written, and whether that is on the disk.
    qint64 written_ = 0;
    bool synced_ = true;
    bool folderSynced_ = false;
    std::thread writer_;
};
