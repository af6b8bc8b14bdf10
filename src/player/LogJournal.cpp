#include "player/LogJournal.h"

#include "player/LogFile.h"
#include "shared/Failure.h"
#include "shared/SystemFailure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// New lines reach the file within this time...
constexpr auto kWriteInterval = std::chrono::seconds(1);
// ...and the disk within this one.
constexpr auto kSyncInterval = std::chrono::seconds(3);
// A flood of lines is written at once, so the queue stays small.
constexpr qsizetype kEagerLines = 4096;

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

} // namespace

std::unique_ptr<LogJournal> LogJournal::Start(const QString& folder, FailureReport report)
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
        return std::unique_ptr<LogJournal>(new LogJournal(path, handle, std::move(report)));
    } catch (...) {
        // Nothing is left behind, also when the writer's thread could not start.
        unlink(FileName(path.isEmpty() ? newPath : path).constData());
        close(handle);
        throw;
    }
}

LogJournal::LogJournal(QString path, int handle, FailureReport report)
    : path_(std::move(path))
    , handle_(handle)
    , report_(std::move(report))
    , writer_([this] { WriterLoop(); })
{
}

LogJournal::~LogJournal()
{
    Stop();
    close(handle_);
}

void LogJournal::Append(const QString& line)
{
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        if (!accepting_)
            return;
        if (queued_.isEmpty())
            oldestQueued_ = Clock::now();
        queued_.append(line);
        // The writer needs waking only for the first line of a batch and for a flood.
        wake = queued_.size() == 1 || queued_.size() == kEagerLines;
    }
    if (wake)
        wake_.notify_one();
}

void LogJournal::Stop()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        accepting_ = false;
    }
    wake_.notify_one();
    if (writer_.joinable())
        writer_.join();
}

void LogJournal::Remove()
{
    Stop();
    unlink(FileName(path_).constData());
}

void LogJournal::WriterLoop()
{
    auto nextSync = Clock::now() + kSyncInterval;
    const auto linesOrStop = [this] { return stopping_ || !queued_.isEmpty(); };
    std::unique_lock guard(lock_);
    for (;;) {
        // Idle until a line comes, or until what was written is due on the disk.
        if (synced_)
            wake_.wait(guard, linesOrStop);
        else
            wake_.wait_until(guard, nextSync, linesOrStop);
        // Lines gather for up to a second, so that a burst costs one write.
        if (!queued_.isEmpty())
            wake_.wait_until(guard, oldestQueued_ + kWriteInterval,
                             [this] { return stopping_ || queued_.size() >= kEagerLines; });
        const bool last = stopping_;
        const QStringList lines = std::exchange(queued_, QStringList());
        guard.unlock();

        bool working = Write(lines);
        if (working && !synced_ && (last || Clock::now() >= nextSync)) {
            working = Sync();
            nextSync = Clock::now() + kSyncInterval;
        }
        if (!working || last)
            return;
        guard.lock();
    }
}

bool LogJournal::Write(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += LogFileLine(line);
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t count =
            pwrite(handle_, bytes.constData() + done, size_t(bytes.size() - done), written_ + done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            // The file keeps the whole lines that fit (when even that fails, saving the
            // journal still keeps only its whole lines).
            const qsizetype wholeEnd = bytes.left(done).lastIndexOf("\r\n");
            if (ftruncate(handle_, written_ + (wholeEnd < 0 ? 0 : wholeEnd + 2)) != 0) {
            }
            Fail(error);
            return false;
        }
        done += count;
    }
    written_ += bytes.size();
    synced_ = synced_ && bytes.isEmpty();
    return true;
}

bool LogJournal::Sync()
{
    // The journal's name reaches the disk once, with its first lines.
    const int error = folderSynced_ ? (fdatasync(handle_) == 0 ? 0 : errno)
                                    : SyncFileAndName(handle_, QFileInfo(path_).absolutePath());
    if (error != 0) {
        Fail(error);
        return false;
    }
    folderSynced_ = true;
    synced_ = true;
    return true;
}

void LogJournal::Fail(int error)
{
    const QString message =
        QStringLiteral("Cannot write file \"%1\". %2").arg(path_, SystemMessage(error));
    {
        std::lock_guard guard(lock_);
        accepting_ = false;
        queued_.clear();
    }
    // Outside the lock: the report adds a line to the log, which hands lines to Append.
    report_(message);
}
