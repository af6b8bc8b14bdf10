#include "roomcatalog/ShareFiles.h"

#include "shared/DrivePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

ShareFiles::ShareFiles(QString driveRoot, QStringList drives)
    : driveRoot_(std::move(driveRoot))
    , drives_(std::move(drives))
{
}

QString ShareFiles::Find(const QString& songPath) const
{
    return SongFileOnDrives(driveRoot_, drives_, songPath).value_or(QString());
}

void ShareFiles::NameFilesOf(const QVector<CatalogueSong>& songs)
{
    for (const CatalogueSong& song : songs)
        for (const QString& drive : drives_) {
            const QString local =
                LocalDrivePath(driveRoot_, drive + QStringLiteral(":\\") + song.path);
            if (!local.isEmpty())
                named_.insert(local);
        }
}

bool IsMediaFileName(const QString& name)
{
    static const QStringList endings = {
        QStringLiteral(".mpg"),  QStringLiteral(".mpeg"), QStringLiteral(".vob"),
        QStringLiteral(".dat"),  QStringLiteral(".mp4"),  QStringLiteral(".m4v"),
        QStringLiteral(".mkv"),  QStringLiteral(".avi"),  QStringLiteral(".wmv"),
        QStringLiteral(".flv"),  QStringLiteral(".mov"),  QStringLiteral(".ts"),
        QStringLiteral(".m2ts"), QStringLiteral(".webm")};
    return std::any_of(endings.begin(), endings.end(), [&](const QString& ending) {
        return name.endsWith(ending, Qt::CaseInsensitive);
    });
}

QStringList ShareFiles::MediaFiles(const QString& folder) const
{
    QStringList folders;
    if (!folder.isEmpty())
        folders.append(folder);
    else
        for (const QString& drive : drives_) {
            const QString driveFolder = DriveFolder(driveRoot_, drive);
            if (!driveFolder.isEmpty() && !folders.contains(driveFolder))
                folders.append(driveFolder);
        }
    QStringList files;
    for (const QString& top : folders) {
        QDirIterator it(top, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir::cleanPath(it.next());
            if (IsMediaFileName(file))
                files.append(file);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

QString ShareFiles::DriveOf(const QString& folder) const
{
    const QString wanted = QFileInfo(folder).canonicalFilePath();
    if (wanted.isEmpty())
        return QString();
    for (const QString& drive : drives_) {
        const QString driveFolder = QFileInfo(DriveFolder(driveRoot_, drive)).canonicalFilePath();
        if (!driveFolder.isEmpty() &&
            (wanted == driveFolder || wanted.startsWith(driveFolder + QLatin1Char('/'))))
            return drive;
    }
    return QString();
}

QString ShareFiles::SongPathOf(const QString& drive, const QString& localFile) const
{
    const QString driveFolder = QFileInfo(DriveFolder(driveRoot_, drive)).canonicalFilePath();
    const QString file = QFileInfo(localFile).canonicalFilePath();
    if (driveFolder.isEmpty() || !file.startsWith(driveFolder + QLatin1Char('/')))
        return QString();
    QString path = file.mid(driveFolder.size() + 1);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}
