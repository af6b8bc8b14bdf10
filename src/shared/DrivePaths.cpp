#include "shared/DrivePaths.h"

#include <QDir>
#include <QFileInfo>

QString DriveFolder(const QString& driveRoot, const QString& drive)
{
    if (drive.size() != 1 || drive[0].unicode() > 0x7F || !drive[0].isLetter())
        return QString();
    return QDir::cleanPath(driveRoot) + QLatin1Char('/') + drive;
}

QString LocalDrivePath(const QString& driveRoot, const QString& windowsPath)
{
    if (windowsPath.size() < 2 || windowsPath[1] != QLatin1Char(':'))
        return QString();
    const QString folder = DriveFolder(driveRoot, windowsPath.left(1));
    if (folder.isEmpty())
        return QString();
    QString rest = windowsPath.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Cleaning resolves ".." before the check, so "L:\..\x" becomes <root>/x and is refused; the
    // slash in the comparison keeps a sibling such as <root>/Lx out.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + rest);
    if (path != folder && !path.startsWith(folder + QLatin1Char('/')))
        return QString();
    return path;
}

std::optional<QString> SongFileOnDrives(const QString& driveRoot, const QStringList& drives,
                                        const QString& path, QString* tried)
{
    for (const QString& drive : drives) {
        const QString windowsPath = drive + QStringLiteral(":\\") + path;
        if (tried)
            *tried = windowsPath;
        const QString local = LocalDrivePath(driveRoot, windowsPath);
        if (!local.isEmpty() && QFileInfo(local).isFile())
            return local;
    }
    return std::nullopt;
}
