#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The activity log's journal: a file in the log folder that follows the log while the window
// lives, so that a kill or a crash of the player costs no line and a power cut at most the last
// second. It holds the lines exactly as the numbered log file would (CR LF ends). Each line is
// written to the file (a plain write, which the system keeps through the end of the process)
// before Append returns; a thread of the journal's own has the file on the disk within a second
// of a line, so no caller waits for the disk. The file is locked while its run lives, so a
// second player in the same folder leaves it alone.
//
// A failed write or sync turns the journal off: the file keeps its whole lines and the failure
// is reported once. Once a minute at most the journal looks whether the disk has room again;
// then it writes again, reporting how long it was off. Reports come from the journal's thread,
// never while a line is being appended, so the report may add a line to the log.
//
// The journal holds at most kMaxBytes (twice the activity log's own bound: the log drops old
// lines in a flood, the journal keeps the first ones). The line that would pass it is replaced by
// the line "*hh:mm:ss =>Log journal File "..." full at 128 MiB; the lines after this one are only
// in the log file written at close", the same is reported once, and later lines are ignored.
class LogJournal {
public:
    // How a journal's name ends; never "*.txt", so the log files' numbering does not see it.
    static constexpr const char* kSuffix = ".journal";

    using Report = std::function<void(const QString& message)>;
    using Clock = std::chrono::steady_clock;

    // How long an off journal waits before it looks at the disk again.
    static constexpr Clock::duration kRetryInterval = std::chrono::minutes(1);
    // The most a journal holds; the next start reads it whole when the run did not close.
    static constexpr qint64 kMaxBytes = 128 * 1024 * 1024;

    // Makes a new journal in the folder (made when missing) and starts its thread. Raises a
    // Failure when the file cannot be made.
    static std::unique_ptr<LogJournal> Start(const QString& folder, Report report,
                                             Clock::duration retryInterval = kRetryInterval,
                                             qint64 maxBytes = kMaxBytes);
    ~LogJournal(); // Stop(); the file stays

    // Writes one line at the end of the file (any thread); ignored while the journal is off, once
    // it is full and once it stopped.
    void Append(const QString& line);
    // Has what was written on the disk and ends the journal's thread; the file stays.
    void Stop();
    // Stops and deletes the file, with the folder on the disk: the log it follows is safe
    // elsewhere, and a power cut right after must not bring the file back.
    void Remove();

    QString Path() const { return path_; }
    // False while the journal is off.
    bool IsWriting();

private:
    LogJournal(QString path, int handle, Report report, Clock::duration retryInterval,
               qint64 maxBytes);
    // Writes the bytes at the end of the whole lines; false when the write failed (the journal
    // is then off).
    bool WriteLine(const QByteArray& bytes);
    void SyncLoop();
    // Called with the lock held. Those given the guard let it go meanwhile.
    void SyncWritten(std::unique_lock<std::mutex>& guard);
    void Deliver(std::unique_lock<std::mutex>& guard);
    // Writes again when the disk has room, or looks again later.
    void TryAgain();
    // Turns the journal off for the error; the report goes out from the journal's thread.
    void TurnOff(int error);
    bool DiskHasRoom() const;

    const QString path_;
    const int handle_;
    const Report report_;
    const Clock::duration retryInterval_;
    const qint64 maxBytes_;
    std::mutex lock_;
    std::condition_variable wake_;
    // All guarded by lock_.
    qint64 written_ = 0;                        // the length of the whole lines in the file
    bool writing_ = true;                       // false while off
    bool full_ = false;                         // the bound was reached
    bool stopping_ = false;                     // Stop() was called
    std::optional<Clock::time_point> unsynced_; // when the first line not on the disk came
    Clock::time_point offSince_;                // when the journal was turned off
    Clock::time_point nextLook_;                // when an off journal looks at the disk again
    QStringList pendingReports_;
    // The syncing thread's own: whether the journal's name is on the disk yet.
    bool folderSynced_ = false;
    std::thread syncer_;
};
