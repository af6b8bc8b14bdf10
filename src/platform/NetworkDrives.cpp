/*
 * Reads the mount table to learn what is mounted under the drive root, and starts the outside
 * commands that mount, unmount and set the clock. Both queries go through ReadMountTable, which
 * reads the table afresh at each call, and DropNetworkDrives hands what CifsMountsUnder finds to a
 * single unmount command. The functions that start commands return no result to their caller.
 */
#include "platform/NetworkDrives.h"

#include "platform/SystemCommands.h"
#include "shared/DrivePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Mount tables write blanks, tabs, newlines and backslashes as three-digit octal escapes.
QString DecodeMountField(const QByteArray& field)
{
    QByteArray decoded;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash is an escape only when three more bytes follow and read as octal: \040 gives
        // 32, a blank. Otherwise it is kept as it stands. The bytes are decoded as UTF-8 only at
        // the end, since one character may span several of them.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                decoded += char(code);
                i += 3;
                continue;
            }
        }
        decoded += field[i];
    }
    return QString::fromUtf8(decoded);
}

// The final slash makes a prefix test end at a folder boundary: with the root /drives/, a mount at
// /drives2/L does not match.
QString WithFinalSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

struct MountEntry {
    QString mountPoint;
    QByteArray type;
};

// A table that cannot be opened gives an empty list, which the callers treat as nothing mounted.
QList<MountEntry> ReadMountTable(const QString& mountTable)
{
    QFile table(mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<MountEntry> entries;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // Blanks inside a field are escaped, so splitting at blanks keeps each field whole. Short
        // lines, such as the empty one after the last newline, are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 3)
            entries.append({DecodeMountField(fields[1]), fields[2]});
    }
    return entries;
}

} // namespace

QStringList CifsMountsUnder(const QString& driveRoot, const QString& mountTable)
{
    const QString root = WithFinalSeparator(QDir::cleanPath(driveRoot));
    QStringList mountPoints;
    for (const MountEntry& entry : ReadMountTable(mountTable)) {
        if (entry.type != "cifs" && entry.type != "smb3")
            continue;
        if (entry.mountPoint.startsWith(root) && entry.mountPoint.size() > root.size())
            mountPoints.append(entry.mountPoint);
    }
    return mountPoints;
}

bool DriveFolderMounted(const QString& driveRoot, const QString& drive, const QString& mountTable)
{
    // The mount table names folders by their real path; only the drive root is resolved, since
    // looking at a mounted share itself may wait for its server.
    const QString root = QFileInfo(driveRoot).canonicalFilePath();
    const QString folder = DriveFolder(root, drive);
    if (root.isEmpty() || folder.isEmpty())
        return false;
    const QList<MountEntry> entries = ReadMountTable(mountTable);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&folder](const MountEntry& entry) { return entry.mountPoint == folder; });
}

void DropNetworkDrives(const NetworkDriveCommands& commands, const QString& mountTable)
{
    const QStringList mountPoints = CifsMountsUnder(commands.driveRoot, mountTable);
    if (mountPoints.isEmpty())
        return;
    StartSystemCommand({commands.unmountCommand, mountPoints, {}});
}

void ConnectNetworkDrive(const NetworkDriveCommands& commands, const QString& drive,
                         const QString& user, const QString& password, const QString& host,
                         const QString& share)
{
    const QString folder = DriveFolder(commands.driveRoot, drive);
    if (folder.isEmpty())
        return;
    // Mounting needs an existing folder; mkpath also makes missing parents and accepts a folder
    // that is already there.
    QDir().mkpath(folder);
    StartSystemCommand({commands.mountCommand,
                        {QStringLiteral("//") + host + QLatin1Char('/') + share, folder},
                        {{QStringLiteral("USER"), user}, {QStringLiteral("PASSWD"), password}}});
}

void SetClockFrom(const NetworkDriveCommands& commands, const QString& host)
{
    StartSystemCommand({commands.timeCommand,
                        {QStringLiteral("time"), QStringLiteral("set"), QStringLiteral("-S"), host},
                        {}});
}
