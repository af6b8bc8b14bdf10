#include "player/LogJournal.h"

#include "player/LogFile.h"
#include "shared/Failure.h"
#include "shared/LogLine.h"
#include "shared/SystemFailure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A line is on the disk within this time of being written, plus the time the sync takes.
constexpr auto kSyncDelay = std::chrono::milliseconds(500);
// Room an off journal needs on its disk before it writes again: a disk that has only just
// stopped being full would turn it off again at once.
constexpr unsigned long long kRoomToWriteAgain = 1024 * 1024;

QByteArray FileName(const QString& path)
{
    return QFile::encodeName(path);
}

// "Run 20261213-210417 pid 812": when the run began (journals left by several runs are saved in
// that order) and its process.
QString JournalBaseName()
{
    return QStringLiteral("Run %1 pid %2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
        .arg(QCoreApplication::applicationPid());
}

[[noreturn]] void RaiseCannotCreate(const QString& path, int error)
{
    throw Failure(QStringLiteral("Cannot create file \"%1\". %2").arg(path, SystemMessage(error)));
}

// Gives the file the first free name of base + kSuffix, base + " 2" + kSuffix, ... (a window
// made again in the same second by the same process must not take the first one's journal).
QString NameWithoutReplacing(const QString& from, const QString& base)
{
    for (int number = 1;; ++number) {
        const QString to = base + (number == 1 ? QString() : QStringLiteral(" %1").arg(number)) +
                           QLatin1String(LogJournal::kSuffix);
        if (renameat2(AT_FDCWD, FileName(from).constData(), AT_FDCWD, FileName(to).constData(),
                      RENAME_NOREPLACE) == 0)
            return to;
        if (errno != EEXIST)
            RaiseCannotCreate(to, errno);
    }
}

// "45 s", "12 min 5 s".
QString Duration(LogJournal::Clock::duration length)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length).count();
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

// Room kept below the bound for the line that says the journal is full.
constexpr qint64 kFullLineRoom = 4096;

} // namespace

std::unique_ptr<LogJournal> LogJournal::Start(const QString& folder, Report report,
                                              Clock::duration retryInterval, qint64 maxBytes)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkdir(dir.absolutePath()))
        throw Failure(QStringLiteral("Cannot create folder \"%1\"").arg(dir.absolutePath()));
    const QString base = dir.absoluteFilePath(JournalBaseName());
    // The file is made and locked under a name that no player takes for a journal, then given
    // its own: a player starting meanwhile never sees it unlocked.
    const QString newPath = base + QStringLiteral(".new");
    const int handle =
        open(FileName(newPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0)
        RaiseCannotCreate(newPath, errno);
    QString path;
    try {
        if (flock(handle, LOCK_EX | LOCK_NB) != 0)
            RaiseCannotCreate(newPath, errno);
        path = NameWithoutReplacing(newPath, base);
        return std::unique_ptr<LogJournal>(
            new LogJournal(path, handle, std::move(report), retryInterval, maxBytes));
    } catch (...) {
        // Nothing is left behind, also when the writer's thread could not start.
        unlink(FileName(path.isEmpty() ? newPath : path).constData());
        close(handle);
        throw;
    }
}

LogJournal::LogJournal(QString path, int handle, Report report, Clock::duration retryInterval,
                       qint64 maxBytes)
    : path_(std::move(path))
    , handle_(handle)
    , report_(std::move(report))
    , retryInterval_(retryInterval)
    , maxBytes_(std::max(maxBytes, 2 * kFullLineRoom))
    , syncer_([this] { SyncLoop(); })
{
}

LogJournal::~LogJournal()
{
    Stop();
    close(handle_);
}

void LogJournal::Append(const QString& line)
{
    const QByteArray bytes = LogFileLine(line);
    std::lock_guard guard(lock_);
    if (!writing_ || stopping_ || full_)
        return;
    if (written_ + bytes.size() > maxBytes_ - kFullLineRoom) {
        full_ = true;
        const QString report =
            QStringLiteral("File \"%1\" full at %2; the lines after this one are only in the log "
                           "file written at close")
                .arg(path_, SizeText(maxBytes_));
        // The journal itself says why it ends, for a run that is saved from it.
        if (WriteLine(LogFileLine(
                FormatLogLine(QTime::currentTime(), QStringLiteral("Log journal ") + report)))) {
            pendingReports_.append(report);
            wake_.notify_one();
        }
        return;
    }
    WriteLine(bytes);
}

bool LogJournal::WriteLine(const QByteArray& bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t count =
            pwrite(handle_, bytes.constData() + done, size_t(bytes.size() - done), written_ + done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            // The file keeps its whole lines: the part of this one goes again (when even that
            // fails, saving the journal still keeps only its whole lines).
            if (ftruncate(handle_, written_) != 0) {
            }
            TurnOff(error);
            return false;
        }
        done += count;
    }
    written_ += bytes.size();
    if (!unsynced_) {
        unsynced_ = Clock::now();
        wake_.notify_one();
    }
    return true;
}

void LogJournal::Stop()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (syncer_.joinable())
        syncer_.join();
}

void LogJournal::Remove()
{
    Stop();
    unlink(FileName(path_).constData());
    SyncFolder(QFileInfo(path_).absolutePath());
}

bool LogJournal::IsWriting()
{
    std::lock_guard guard(lock_);
    return writing_;
}

void LogJournal::SyncLoop()
{
    const auto interrupted = [this] { return stopping_ || !pendingReports_.isEmpty(); };
    std::unique_lock guard(lock_);
    for (;;) {
        if (stopping_) {
            // Reports are dropped: nobody takes lines any more.
            if (writing_ && unsynced_)
                SyncWritten(guard);
            return;
        }
        if (!pendingReports_.isEmpty()) {
            Deliver(guard);
        } else if (!writing_) {
            if (!wake_.wait_until(guard, nextLook_, interrupted))
                TryAgain();
        } else if (unsynced_) {
            // Lines gather for a while, so that a burst costs one sync.
            if (!wake_.wait_until(guard, *unsynced_ + kSyncDelay, interrupted))
                SyncWritten(guard);
        } else {
            wake_.wait(guard, [&] { return interrupted() || unsynced_; });
        }
    }
}

void LogJournal::SyncWritten(std::unique_lock<std::mutex>& guard)
{
    unsynced_.reset();
    // Lines that come meanwhile are written beside the sync, and synced with the next one. The
    // journal's name reaches the disk once, with its first lines.
    guard.unlock();
    const int error = folderSynced_ ? (fdatasync(handle_) == 0 ? 0 : errno)
                                    : SyncFileAndName(handle_, QFileInfo(path_).absolutePath());
    guard.lock();
    if (error != 0) {
        TurnOff(error);
        return;
    }
    folderSynced_ = true;
}

void LogJournal::TryAgain()
{
    if (!DiskHasRoom()) {
        nextLook_ = Clock::now() + retryInterval_;
        return;
    }
    writing_ = true;
    pendingReports_.append(
        QStringLiteral("File \"%1\" written again after %2 off; the lines of that time are missing "
                       "from it")
            .arg(path_, Duration(Clock::now() - offSince_)));
}

void LogJournal::Deliver(std::unique_lock<std::mutex>& guard)
{
    const QString message = pendingReports_.takeFirst();
    // Outside the lock: the report adds a line to the log, which hands it to Append.
    guard.unlock();
    report_(message);
    guard.lock();
}

void LogJournal::TurnOff(int error)
{
    if (!writing_)
        return;
    writing_ = false;
    unsynced_.reset();
    offSince_ = Clock::now();
    nextLook_ = offSince_ + retryInterval_;
    pendingReports_.append(
        QStringLiteral("Cannot write file \"%1\". %2").arg(path_, SystemMessage(error)));
    wake_.notify_one();
}

bool LogJournal::DiskHasRoom() const
{
    struct statvfs disk = {};
    if (statvfs(FileName(QFileInfo(path_).absolutePath()).constData(), &disk) != 0)
        return false;
    return (disk.f_flag & ST_RDONLY) == 0 &&
           static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= kRoomToWriteAgain;
}
