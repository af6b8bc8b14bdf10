/*
 * Prepares what the commands share and holds the process-wide stop flag. PrepareRun goes from the
 * settings folder to the data module, and from the module to the target loudness, the room and its
 * drives, so its steps can't be reordered freely. The signal handlers only set the flag; running
 * work has to look at it.
 */
#include "roomcatalog/CatalogueRun.h"

#include "platform/IniFile.h"
#include "roomcatalog/ParallelRun.h"
#include "shared/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>

namespace {

// Gives a folder even when a file was named, because Tfmodule takes a folder.
QString ProgramFolderFor(const QString& settings)
{
    if (settings.isEmpty()) {
        // Without settings the database would be the built-in default server: say so instead.
        const QString folder =
            DefaultProgramFolder(QCoreApplication::applicationDirPath(), QDir::currentPath());
        if (!QFileInfo(QDir(folder).filePath(QStringLiteral("setting.ini"))).isFile())
            throw Failure(QStringLiteral("no setting.ini beside roomcatalog or in the working "
                                         "folder: name a room's with --settings"));
        return folder;
    }
    const QFileInfo info(settings);
    if (info.isDir()) {
        if (!QFileInfo(QDir(settings).filePath(QStringLiteral("setting.ini"))).isFile())
            throw Failure(QStringLiteral("%1: no setting.ini in this folder").arg(settings));
        return info.absoluteFilePath();
    }
    // Only the folder is passed on, so a file of another name would be silently replaced by the
    // setting.ini beside it.
    if (info.fileName() != QLatin1String("setting.ini"))
        throw Failure(QStringLiteral("%1: the settings file is named setting.ini").arg(settings));
    if (!info.isFile())
        throw Failure(QStringLiteral("%1: no such settings file").arg(settings));
    return info.absolutePath();
}

void OnStopSignal(int)
{
    StopAsked().store(true);
}

} // namespace

std::atomic<bool>& StopAsked()
{
    static std::atomic<bool> stop{false};
    return stop;
}

void StopOnSignals()
{
    StopAsked(); // made here, before a handler may read it
    // With no SA_RESTART among the zeroed flags, a signal can also interrupt a blocking system
    // call.
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void PrepareRun(CatalogueRun& run)
{
    const QString folder = ProgramFolderFor(run.options.settings);
    run.module = std::make_unique<Tfmodule>(folder);
    // The name is appended directly, so FullPath has to end with a separator.
    const IniFile settings(run.module->FullPath + QStringLiteral("setting.ini"));
    const QString target = settings.ReadString(QStringLiteral("Catalogue"),
                                               QStringLiteral("TargetLoudness"), QString());
    bool ok = false;
    const double configured = target.toDouble(&ok);
    // The command line wins, then a configured number of at most 0, then -16. A missing,
    // unreadable or positive setting such as "3" gives -16.
    run.targetLufs = run.options.target.value_or(ok && configured <= 0 ? configured : -16.0);
    run.jobs = JobsFor(run.options.jobs);
    const int room = ChosenRoom(*run.module, run.options.room);
    run.shares = std::make_unique<ShareFiles>(run.module->DriveRoot, RoomDrives(*run.module, room));
}
