#include "player/LogFile.h"

#include "shared/Failure.h"
#include "shared/SystemFailure.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int CountTextFiles(const QDir& folder)
{
    if (!folder.exists())
        return 0;
    const QStringList names = folder.entryList(
        {QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    return int(names.size());
}

} // namespace

int SyncFileAndName(int handle, const QString& folder)
{
    return fsync(handle) == 0 ? SyncFolder(folder) : errno;
}

int SyncFolder(const QString& folder)
{
    // A player out of descriptors still has its file written: the name then reaches the disk
    // with the system's next write-back.
    const int folderHandle =
        open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle < 0)
        return 0;
    const int error = fsync(folderHandle) == 0 ? 0 : errno;
    close(folderHandle);
    return error;
}

QByteArray LogFileLine(const QString& line)
{
    return line.toLocal8Bit() + "\r\n";
}

QString WriteNumberedLogFile(const QString& folder, const QStringList& lines)
{
    QByteArray content;
    for (const QString& line : lines)
        content += LogFileLine(line);
    return WriteNumberedLogFile(folder, content);
}

QString WriteNumberedLogFile(const QString& folder, const QByteArray& content)
{
    QDir dir(folder);
    const int count = CountTextFiles(dir);
    if (!dir.exists() && !QDir().mkdir(dir.absolutePath()))
        throw Failure(QStringLiteral("Cannot create folder \"%1\"").arg(dir.absolutePath()));

    for (int number = count + 1;; ++number) {
        QFile file(dir.filePath(QStringLiteral("Log %1.txt").arg(number)));
        // NewOnly refuses a name that exists, even one made by another program meanwhile.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            throw Failure(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(file.fileName(), file.errorString()));
        }
        // A room PC is often switched off at the wall right after the player closed: the file
        // and its name are on the disk before the caller goes on (and removes the journal).
        const bool written = file.write(content) == content.size() && file.flush();
        const int syncError = written ? SyncFileAndName(file.handle(), dir.absolutePath()) : 0;
        if (!written || syncError != 0) {
            const Failure failure(
                QStringLiteral("Cannot write file \"%1\". %2")
                    .arg(file.fileName(), written ? SystemMessage(syncError) : file.errorString()));
            // A log cut short (or an empty one on a full disk) would take the number of the
            // log that is written once there is room.
            file.remove();
            throw failure;
        }
        return file.fileName();
    }
}
