#include "player/JournalRecovery.h"

#include "player/LogFile.h"
#include "player/LogJournal.h"
#include "shared/Failure.h"
#include "shared/LogLine.h"
#include "shared/SystemFailure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The journal is this run's to save: no running player holds it, and no other player saved and
// removed it while this one waited for it.
bool TakeOver(QFile& journal)
{
    if (flock(journal.handle(), LOCK_EX | LOCK_NB) != 0)
        return false;
    struct stat opened = {};
    struct stat named = {};
    return fstat(journal.handle(), &opened) == 0 &&
           stat(QFile::encodeName(journal.fileName()).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A power cut can leave the last line half written: only whole lines are kept.
QByteArray WholeLines(const QByteArray& content)
{
    const qsizetype end = content.lastIndexOf("\r\n");
    return end < 0 ? QByteArray() : content.left(end + 2);
}

bool RunClosed(const QByteArray& lines)
{
    const QByteArray closing = QByteArray(" =>") + kClosingMessage + "\r\n";
    for (qsizetype at = lines.indexOf(closing); at >= 0; at = lines.indexOf(closing, at + 1)) {
        // "*hh:mm:ss =>" at the start of a line.
        const qsizetype lineStart = at - 9;
        if (lineStart >= 0 && lines[lineStart] == '*' &&
            (lineStart == 0 || lines.mid(lineStart - 2, 2) == "\r\n"))
            return true;
    }
    return false;
}

// Returns the log file written, or nothing for a journal without a whole line.
QString SaveJournal(const QString& folder, QFile& journal)
{
    const QByteArray lines = WholeLines(journal.readAll());
    if (journal.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read file \"%1\". %2")
                          .arg(journal.fileName(), journal.errorString()));
    QString written;
    if (!lines.isEmpty()) {
        const QDateTime lastWrite = journal.fileTime(QFileDevice::FileModificationTime);
        const QByteArray ending =
            RunClosed(lines)
                ? QByteArray()
                : LogFileLine(FormatLogLine(lastWrite.time(), QLatin1String(kUnclosedRunMessage)));
        written = WriteNumberedLogFile(folder, lines + ending);
    }
    // Removed while still locked, so no other player saves it again, and gone from the disk
    // before this run goes on, so a power cut now does not save it twice.
    if (unlink(QFile::encodeName(journal.fileName()).constData()) != 0)
        throw Failure(QStringLiteral("Cannot remove file \"%1\". %2")
                          .arg(journal.fileName(), SystemMessage(errno)));
    SyncFolder(folder);
    return written;
}

} // namespace

QStringList SaveUnclosedJournals(const QString& folder)
{
    const QDir dir(folder);
    QStringList written;
    // By name, which begins with the time the run began.
    const QStringList names = dir.entryList({QLatin1Char('*') + QLatin1String(LogJournal::kSuffix)},
                                            QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        QFile journal(dir.filePath(name));
        if (!journal.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(journal.fileName(), journal.errorString()));
        if (!TakeOver(journal))
            continue;
        if (const QString log = SaveJournal(folder, journal); !log.isEmpty())
            written.append(log);
    }
    return written;
}
