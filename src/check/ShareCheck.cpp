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
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kProbeTimeoutMs = 500; // as the start-up waits

NetworkDriveCommands DriveCommands(const Tfmodule& module)
{
    return {module.DriveRoot, module.MountCommand, module.UnmountCommand, module.TimeCommand};
}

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

// The rights the mount command needs as the check's user: mount.cifs wants root, which a room
// user gets through the packaged helper and its sudoers rule.
QString MountRights(const Tfmodule& module)
{
    if (::geteuid() == 0)
        return QStringLiteral("run as root, which may mount");
    const passwd* account = ::getpwuid(::geteuid());
    const QString user =
        account ? QString::fromLocal8Bit(account->pw_name) : QString::number(::geteuid());
    const QString helper = QFileInfo(module.MountCommand).fileName();
    if (helper == QLatin1String("mount-share"))
        return QStringLiteral("run as %1, which needs the sudoers rule for /usr/sbin/mount.cifs "
                              "(installing.md section 3; sudo -n -l lists it)")
            .arg(user);
    return QStringLiteral("run as %1, which needs root rights: set [Linux] MountCommand to "
                          "/usr/libexec/roomplayer/mount-share and add its sudoers rule "
                          "(installing.md section 3)")
        .arg(user);
}

// Whether the share's drive folder is mounted now and, when not, what mounting it takes: the
// player mounts the shares at its start and drops them at its close.
void CheckDriveMount(const Tfmodule& module, const SongShare& share, const QString& subject,
                     CheckReport& report)
{
    const QString folder = DriveFolder(module.DriveRoot, share.drive);
    if (folder.isEmpty()) {
        report.Problem(subject, QStringLiteral("drive \"%1\" is not one letter").arg(share.drive),
                       QStringLiteral("correct drive in authentification.sharelagu"));
        return;
    }
    if (const std::optional<MountedFileSystem> mounted =
            DriveFolderMount(module.DriveRoot, share.drive)) {
        if (mounted->type == QLatin1String("cifs") || mounted->type == QLatin1String("smb3"))
            report.Ok(subject,
                      QStringLiteral("%1 mounted now from %2").arg(folder, mounted->source));
        else
            report.Ok(subject, QStringLiteral("%1 mounted now: %2 (%3), not by the player, which "
                                              "uses its files and leaves it mounted")
                                   .arg(folder, mounted->source, mounted->type));
        return;
    }
    const SystemCommand command = MountCommandFor(DriveCommands(module), share.drive, share.user,
                                                  {}, share.host, share.share);
    report.Problem(
        subject,
        QStringLiteral("%1 is not mounted now; the player mounts it at start with: %2 "
                       "(PASSWD: the share's passwordshare), %3")
            .arg(folder, CommandLineText(command, {QStringLiteral("PASSWD")}), MountRights(module)),
        QStringLiteral("start the player; when the share stays unmounted, its log "
                       "line \"Mapped %1 on %2: not mounted: ...\" says why")
            .arg(command.arguments.value(0), share.drive));

    // The nearest folder that exists must let the player make the rest of the path.
    QFileInfo existing(folder);
    while (!existing.exists() && existing.absoluteFilePath() != QDir::rootPath())
        existing.setFile(existing.absolutePath());
    if (!existing.isDir() || (existing.absoluteFilePath() != folder && !existing.isWritable()))
        report.Problem(subject, QStringLiteral("cannot make the drive folder %1").arg(folder),
                       QStringLiteral("create [Linux] DriveRoot (%1) and give it to the room "
                                      "user")
                           .arg(module.DriveRoot));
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
        CheckHost(share, subject, report);
        if (drives.contains(share.drive.toUpper())) {
            report.Problem(subject,
                           QStringLiteral("drive %1 is named twice; the second share "
                                          "is never mapped")
                               .arg(share.drive),
                           QStringLiteral("give each share of the room a drive of its own"));
            continue;
        }
        drives.insert(share.drive.toUpper());
        CheckDriveMount(module, share, subject, report);
    }
    CheckCommand(QStringLiteral("MountCommand"), module.MountCommand, QStringLiteral("cifs-utils"),
                 report);
    CheckCommand(QStringLiteral("UnmountCommand"), module.UnmountCommand, QStringLiteral("mount"),
                 report);
    CheckCommand(QStringLiteral("TimeCommand"), module.TimeCommand,
                 QStringLiteral("samba-common-bin"), report);
}
