#pragma once

#include "platform/SystemCommands.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// The room PC's network drives on Linux: drive letter L is the folder <drive root>/L, mapping a
// share mounts it there with CIFS, and dropping all network drives unmounts every CIFS mount
// under the drive root. The commands are started through the system command seam.
struct NetworkDriveCommands {
    QString driveRoot;
    QString mountCommand;   // mount.cifs
    QString unmountCommand; // umount
    QString timeCommand;    // net
};

// Mount points of CIFS file systems under the drive root, as listed in a mount table in the
// format of /proc/self/mounts.
QStringList CifsMountsUnder(const QString& driveRoot,
                            const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// A file system mounted on a drive letter's folder: what it is ("//host/share" for CIFS) and
// its type.
struct MountedFileSystem {
    QString source;
    QString type;
};

// What is mounted on the drive letter's folder now, if anything (the last mount wins).
std::optional<MountedFileSystem>
DriveFolderMount(const QString& driveRoot, const QString& drive,
                 const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// Whether the drive letter's folder is already a mount point of any kind.
bool DriveFolderMounted(const QString& driveRoot, const QString& drive,
                        const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// Unmounts every CIFS mount under the drive root (nothing is started when there is none).
void DropNetworkDrives(const NetworkDriveCommands& commands,
                       const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// How long a mount command may take: a file server that is slow to answer still makes it, and a
// command that hangs does not hold the start-up for long.
constexpr std::chrono::milliseconds kMountBound{10000};

// The mount command of one share; the user and password reach the mount helper in its
// environment (USER, PASSWD), never in its arguments.
SystemCommand MountCommandFor(const NetworkDriveCommands& commands, const QString& drive,
                              const QString& user, const QString& password, const QString& host,
                              const QString& share);

// What came of mounting one share.
struct DriveMount {
    enum class Result {
        Mounted,       // the command succeeded and the folder is a mount point
        NotMountPoint, // the command succeeded, but nothing is mounted on the folder
        CommandFailed, // see command
        NotALetter,    // the drive is not one letter: nothing was run
    };
    Result result = Result::NotALetter;
    QString remote; // //host/share
    QString drive;
    QString folder;
    QString program;
    std::chrono::milliseconds bound{};
    SystemCommandOutcome command; // its error line never holds the password
};

// Mounts //host/share on the drive letter's folder (made when missing), waits for the command
// at most `bound` and checks that the folder is a mount point afterwards.
DriveMount ConnectNetworkDrive(const NetworkDriveCommands& commands, const QString& drive,
                               const QString& user, const QString& password, const QString& host,
                               const QString& share, std::chrono::milliseconds bound = kMountBound,
                               const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// The mount's outcome as one line: "//host/share on L: " and what happened, with the command's
// exit status and first line of error output when it failed.
QString DriveMountText(const DriveMount& mount);

// Sets the PC's clock from the SMB time of the host.
void SetClockFrom(const NetworkDriveCommands& commands, const QString& host);
