#pragma once

#include <QString>
#include <QStringList>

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

// Whether the drive letter's folder is already a mount point of any kind.
bool DriveFolderMounted(const QString& driveRoot, const QString& drive,
                        const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// Unmounts every CIFS mount under the drive root (nothing is started when there is none).
void DropNetworkDrives(const NetworkDriveCommands& commands,
                       const QString& mountTable = QStringLiteral("/proc/self/mounts"));

// Mounts //host/share on the drive letter's folder; the user and password reach the mount
// helper in its environment, never in its arguments.
void ConnectNetworkDrive(const NetworkDriveCommands& commands, const QString& drive,
                         const QString& user, const QString& password, const QString& host,
                         const QString& share);

// Sets the PC's clock from the SMB time of the host.
void SetClockFrom(const NetworkDriveCommands& commands, const QString& host);
