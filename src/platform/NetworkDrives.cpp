/*
 * Mounts file shares on drive-letter folders, unmounts them and reports how a mount went, by
 * running outside commands and reading the system's mount table. Nothing is remembered between
 * calls: what is mounted is read from the table again each time. ConnectNetworkDrive builds its
 * command with MountCommandFor, waits for it, then looks the folder up in the table; the
 * DriveMount it returns holds what DriveMountText needs for its line. Dropping the drives and
 * setting the clock only start a command and look at no result.
 */
#include "platform/NetworkDrives.h"

#include "platform/SystemCommands.h"
#include "shared/DrivePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype kMaxErrorLineLength = 300; // one readable line in the activity log

// Mount tables write blanks, tabs, newlines and backslashes as three-digit octal escapes.
QString DecodeMountField(const QByteArray& field)
{
    // Bytes are gathered first and decoded as UTF-8 at the end, since an escape stands for one
    // byte, not one character. "My\040Music" becomes "My Music": octal 040 is 32, a blank. A
    // backslash without three octal digits after it is kept as it stands.
    QByteArray decoded;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                decoded += char(code);
                // With the loop's own step this passes the whole escape, so a backslash decoded
                // from "\134" is not read as the start of another.
                i += 3;
                continue;
            }
        }
        decoded += field[i];
    }
    return QString::fromUtf8(decoded);
}

// The separator keeps a prefix test from matching a neighbour: "/drives/" is no prefix of
// "/drives2/L", while "/drives" would be.
QString WithFinalSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

struct MountEntry {
    QString source;
    QString mountPoint;
    QByteArray type;
};

// A table that cannot be opened gives an empty list, which the callers take as nothing mounted.
QList<MountEntry> ReadMountTable(const QString& mountTable)
{
    QFile table(mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<MountEntry> entries;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // Splitting comes before decoding: a blank inside a name is still "\040" here and cannot
        // break the field in two. Empty lines fail the count below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 3)
            entries.append({DecodeMountField(fields[0]), DecodeMountField(fields[1]), fields[2]});
    }
    return entries;
}

} // namespace

QStringList CifsMountsUnder(const QString& driveRoot, const QString& mountTable)
{
    const QString root = WithFinalSeparator(QDir::cleanPath(driveRoot));
    QStringList mountPoints;
    for (const MountEntry& entry : ReadMountTable(mountTable)) {
        // The kernel's SMB client lists its mounts under either type name.
        if (entry.type != "cifs" && entry.type != "smb3")
            continue;
        if (entry.mountPoint.startsWith(root) && entry.mountPoint.size() > root.size())
            mountPoints.append(entry.mountPoint);
    }
    return mountPoints;
}

std::optional<MountedFileSystem> DriveFolderMount(const QString& driveRoot, const QString& drive,
                                                  const QString& mountTable)
{
    // The mount table names folders by their real path; only the drive root is resolved, since
    // looking at a mounted share itself may wait for its server.
    const QString root = QFileInfo(driveRoot).canonicalFilePath();
    const QString folder = DriveFolder(root, drive);
    // canonicalFilePath is empty when the drive root does not exist, so no drive can be mounted
    // there.
    if (root.isEmpty() || folder.isEmpty())
        return std::nullopt;
    std::optional<MountedFileSystem> mounted;
    // The loop runs to the end on purpose: a later mount on the same folder hides the earlier one.
    for (const MountEntry& entry : ReadMountTable(mountTable))
        if (entry.mountPoint == folder)
            mounted = MountedFileSystem{entry.source, QString::fromLatin1(entry.type)};
    return mounted;
}

bool DriveFolderMounted(const QString& driveRoot, const QString& drive, const QString& mountTable)
{
    return DriveFolderMount(driveRoot, drive, mountTable).has_value();
}

void DropNetworkDrives(const NetworkDriveCommands& commands, const QString& mountTable)
{
    const QStringList mountPoints = CifsMountsUnder(commands.driveRoot, mountTable);
    if (mountPoints.isEmpty())
        return;
    // One command takes all the mount points as its arguments.
    StartSystemCommand({commands.unmountCommand, mountPoints, {}});
}

SystemCommand MountCommandFor(const NetworkDriveCommands& commands, const QString& drive,
                              const QString& user, const QString& password, const QString& host,
                              const QString& share)
{
    // Other users can read a process's arguments in the process list, but not its environment.
    return {commands.mountCommand,
            {QStringLiteral("//") + host + QLatin1Char('/') + share,
             DriveFolder(commands.driveRoot, drive)},
            {{QStringLiteral("USER"), user}, {QStringLiteral("PASSWD"), password}}};
}

DriveMount ConnectNetworkDrive(const NetworkDriveCommands& commands, const QString& drive,
                               const QString& user, const QString& password, const QString& host,
                               const QString& share, std::chrono::milliseconds bound,
                               const QString& mountTable)
{
    DriveMount mount;
    mount.remote = QStringLiteral("//") + host + QLatin1Char('/') + share;
    mount.drive = drive;
    mount.folder = DriveFolder(commands.driveRoot, drive);
    mount.program = commands.mountCommand;
    mount.bound = bound;
    // The result is still NotALetter, its initial value, and the fields set above let the text
    // name the drive.
    if (mount.folder.isEmpty())
        return mount;
    QDir().mkpath(mount.folder);
    mount.command =
        RunSystemCommand(MountCommandFor(commands, drive, user, password, host, share), bound);
    // A helper may repeat what it was given; the log never shows the password, nor a part of
    // it cut off by the line's bound.
    if (!password.isEmpty())
        mount.command.errorLine.replace(password, QStringLiteral("********"));
    mount.command.errorLine.truncate(kMaxErrorLineLength);
    // The table is read only after a success, so a failed command counts as failed even if an
    // earlier mount still covers the folder.
    if (!mount.command.Succeeded())
        mount.result = DriveMount::Result::CommandFailed;
    else if (DriveFolderMounted(commands.driveRoot, drive, mountTable))
        mount.result = DriveMount::Result::Mounted;
    else
        mount.result = DriveMount::Result::NotMountPoint;
    return mount;
}

namespace {

// How a mount command that failed ended, without its output.
QString CommandEndText(const DriveMount& mount)
{
    const SystemCommandOutcome& command = mount.command;
    switch (command.end) {
    case SystemCommandOutcome::End::Exited:
        return QStringLiteral("ended with status %1").arg(command.exitStatus);
    case SystemCommandOutcome::End::Signalled:
        return QStringLiteral("was ended by signal %1").arg(command.exitStatus);
    // The bound is in milliseconds: 10000 gives "10 s", 2500 gives "2.5 s".
    case SystemCommandOutcome::End::TimedOut:
        return QStringLiteral("did not end within %1 s and was stopped")
            .arg(double(mount.bound.count()) / 1000.0);
    case SystemCommandOutcome::End::NotStarted:
        break;
    }
    return QStringLiteral("could not be started");
}

} // namespace

// A failure reads, for example, "//host/share on L: not mounted: mount.cifs ended with status 32:
// " and then the error line.
QString DriveMountText(const DriveMount& mount)
{
    const QString share = mount.remote + QStringLiteral(" on ") + mount.drive;
    const QString notMounted = share + QStringLiteral(": not mounted: ");
    switch (mount.result) {
    case DriveMount::Result::Mounted:
        return share + QStringLiteral(": mounted on ") + mount.folder;
    case DriveMount::Result::NotMountPoint:
        // Filling both places in one call keeps a "%2" inside the program's path from being taken
        // for a place marker.
        return notMounted + QStringLiteral("%1 ended with status 0, but %2 is not a mount point")
                                .arg(mount.program, mount.folder);
    case DriveMount::Result::NotALetter:
        return notMounted + QStringLiteral("\"%1\" is not a drive letter").arg(mount.drive);
    case DriveMount::Result::CommandFailed:
        break;
    }
    // The error line is joined on with "+", so percent signs in it stay untouched.
    const QString output = mount.command.errorLine.isEmpty()
                               ? QStringLiteral(", with no error output")
                               : QStringLiteral(": ") + mount.command.errorLine;
    return notMounted + mount.program + QLatin1Char(' ') + CommandEndText(mount) + output;
}

void SetClockFrom(const NetworkDriveCommands& commands, const QString& host)
{
    StartSystemCommand({commands.timeCommand,
                        {QStringLiteral("time"), QStringLiteral("set"), QStringLiteral("-S"), host},
                        {}});
}
