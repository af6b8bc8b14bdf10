/*
 * Tests whether the room's song shares could be mapped from this PC, without mounting anything.
 * For each share it first tries the host, then looks at the folder where the drive would be
 * mounted, and both results go under the same subject. After the shares it looks for the external
 * commands the module names. The set of drives already met carries over from one share to the
 * next.
 */
#include "check/ShareCheck.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "platform/NetworkDrives.h"
#include "platform/PingHost.h"
#include "shared/DrivePaths.h"
#include "shared/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

constexpr int kProbeTimeoutMs = 500; // as the start-up waits

// No answer and an exception are reported differently, since the first points to the server or
// network and the second to the host entry. Catching the exception here lets the loop go on to the
// next share.
void CheckHost(const SongShare& share, const QString& subject, CheckReport& report)
{
    try {
        if (PingHost(share.host, kProbeTimeoutMs))
            report.Ok(subject, QStringLiteral("host %1 answers").arg(share.host));
        else
            report.Problem(subject,
                           QStringLiteral("host %1 does not answer within %2 ms; the player "
                                          "leaves this share unmapped")
                               .arg(share.host)
                               .arg(kProbeTimeoutMs),
                           QStringLiteral("switch the file server on, check the network "
                                          "between them, and let it answer ICMP echo"));
    } catch (const std::exception& failure) {
        report.Problem(subject,
                       QStringLiteral("host %1: %2").arg(share.host, FailureMessage(failure)),
                       QStringLiteral("correct ipshare in authentification.sharelagu, or make "
                                      "the name resolve on this PC"));
    }
}

// The folder the share is mounted on: the start-up creates it when it is missing.
void CheckDriveFolder(const Tfmodule& module, const SongShare& share, const QString& subject,
                      CheckReport& report)
{
    const QString folder = DriveFolder(module.DriveRoot, share.drive);
    // An empty folder name is the sign that the drive text cannot be used, and no path test makes
    // sense after it.
    if (folder.isEmpty()) {
        report.Problem(subject, QStringLiteral("drive \"%1\" is not one letter").arg(share.drive),
                       QStringLiteral("correct drive in authentification.sharelagu"));
        return;
    }
    const QStringList cifs = CifsMountsUnder(module.DriveRoot);
    // A folder that is mounted but not among the CIFS mounts belongs to something else. A CIFS
    // mount already in place is no problem and goes on to the folder test.
    if (DriveFolderMounted(module.DriveRoot, share.drive) && !cifs.contains(folder)) {
        report.Problem(subject, QStringLiteral("%1 is taken by another mount").arg(folder),
                       QStringLiteral("unmount it, or move [Linux] DriveRoot elsewhere"));
        return;
    }
    // The nearest folder that exists must let the player make the rest of the path.
    QFileInfo existing(folder);
    // Climbs one parent at a time and stops at the root at the latest. If the drive folder is
    // /a/b/D and only /a exists, the loop ends at /a, which must then be a writable directory. If
    // the drive folder itself exists, being a directory is enough.
    while (!existing.exists() && existing.absoluteFilePath() != QDir::rootPath())
        existing.setFile(existing.absolutePath());
    if (!existing.isDir() || (existing.absoluteFilePath() != folder && !existing.isWritable()))
        report.Problem(subject, QStringLiteral("cannot make the drive folder %1").arg(folder),
                       QStringLiteral("create [Linux] DriveRoot (%1) and give it to the room "
                                      "user")
                           .arg(module.DriveRoot));
    else
        report.Ok(subject, QStringLiteral("drive folder %1").arg(folder));
}

// The whole command text is looked up as one program name, so it must not contain arguments. A
// full path is accepted as well as a name on the PATH, which is why the advice offers both.
void CheckCommand(const QString& setting, const QString& command, const QString& package,
                  CheckReport& report)
{
    const QString subject = QStringLiteral("command %1 (%2)").arg(command, setting);
    const QString found = QStandardPaths::findExecutable(command);
    if (found.isEmpty())
        report.Problem(
            subject, QStringLiteral("not found on the PATH"),
            QStringLiteral("install %1, or set [Linux] %2 to its full path").arg(package, setting));
    else
        report.Ok(subject, found);
}

} // namespace

void CheckShares(const Tfmodule& module, const QVector<SongShare>& shares, CheckReport& report)
{
    QSet<QString> drives;
    for (const SongShare& share : shares) {
        const QString subject =
            QStringLiteral("song share //%1/%2 on %3").arg(share.host, share.share, share.drive);
        // Comes before the test for a repeated drive, so the host of a share that is never mapped
        // is still reported.
        CheckHost(share, subject, report);
        // Compared in upper case, so d and D are the same drive. The first share in the list keeps
        // it, and a later one skips the folder check, which would only repeat the first result.
        if (drives.contains(share.drive.toUpper())) {
            report.Problem(subject,
                           QStringLiteral("drive %1 is named twice; the second share "
                                          "is never mapped")
                               .arg(share.drive),
                           QStringLiteral("give each share of the room a drive of its own"));
            continue;
        }
        drives.insert(share.drive.toUpper());
        CheckDriveFolder(module, share, subject, report);
    }
    // The commands do not depend on a particular share, so they are checked once and also when the
    // list is empty.
    CheckCommand(QStringLiteral("MountCommand"), module.MountCommand, QStringLiteral("cifs-utils"),
                 report);
    CheckCommand(QStringLiteral("UnmountCommand"), module.UnmountCommand, QStringLiteral("mount"),
                 report);
    CheckCommand(QStringLiteral("TimeCommand"), module.TimeCommand,
                 QStringLiteral("samba-common-bin"), report);
}
