/*
 * Runs the checks of a room PC in a fixed order, all writing to one report, then prints a closing
 * line and returns the verdict. The database checks form a chain in which a later step needs the
 * earlier ones, and the shares found at its end feed the share check. The remaining checks run
 * whatever the databases gave.
 */
#include "check/Preflight.h"

#include "check/AudioOutputCheck.h"
#include "check/AudioProcessorCheck.h"
#include "check/CheckReport.h"
#include "check/CommandServerCheck.h"
#include "check/DatabaseCheck.h"
#include "check/MachineRightsCheck.h"
#include "check/ProgramFilesCheck.h"
#include "check/RoomCheck.h"
#include "check/ServerSettingsCheck.h"
#include "check/SessionEventCheck.h"
#include "check/SettingsFileCheck.h"
#include "check/SettingsInEffect.h"
#include "check/ShareCheck.h"
#include "check/VideoOutputCheck.h"
#include "data/Tfmodule.h"

#include <QFileInfo>

bool RunPreflightCheck(const QString& programFolder)
{
    CheckReport report;
    if (!programFolder.isEmpty() && !QFileInfo(programFolder).isDir()) {
        report.Problem(QStringLiteral("program folder ") + programFolder,
                       QStringLiteral("not a folder"),
                       QStringLiteral("give the folder that holds setting.ini"));
        return false;
    }
    // The player's own reading of the settings, defaults and all.
    Tfmodule module(programFolder);
    report.Ok(QStringLiteral("program folder ") + module.FullPath);
    CheckSettingsFiles(module.FullPath, report);
    ReportSettingsInEffect(module, report);
    CheckCommandServerAccess(module, report);

    // Only a database server that setting.ini names is reached: an unedited folder's default
    // may be another machine on the venue's network.
    QVector<SongShare> shares;
    // The second call is made only when the first returns true. The session and room checks use
    // the connections that CheckDatabases leaves open; when they are skipped, shares stays empty.
    if (CheckServerSettings(module, report) && CheckDatabases(module, report)) {
        CheckSessionEvent(module, report);
        shares = CheckRoom(module, report);
    }
    CheckShares(module, shares, report);
    CheckProgramFiles(module, report);
    CheckAudioOutput(module, report);
    CheckVideoOutput(module, report);
    CheckAudioProcessor(module, report);
    CheckIcmpPermission(report);
    CheckKioskDisplay(report);
    module.AdoConn.Close();
    module.AdoAuthen.Close();

    // Warnings are not counted: a run with two warnings and no problem still returns true.
    if (report.AllOk())
        std::printf("All is well: the player has everything it needs.\n");
    else
        std::printf("%d problem(s) found.\n", report.Problems());
    return report.AllOk();
}
