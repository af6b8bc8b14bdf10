/*
 * Looks in setting.ini for the two server keys and reports each one that is not named there. A
 * small record per key holds the names, the wording and the value now in effect, so one function
 * serves both. A key that is named adds no line to the report.
 */
#include "check/ServerSettingsCheck.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "platform/IniFile.h"

namespace {

// Filled by position in CheckServerSettings, so the order of the fields matters. The char pointers
// refer to string literals, while inEffect holds the module's current value.
struct ServerSetting {
    const char* section;
    const char* key;
    const char* subject;
    const char* use; // what the player does with the default, %1
    const char* fix;
    QString inEffect;
};

// Reports the key as not set unless setting.ini names it (a file that cannot be read names
// none); returns whether it is named.
bool ReportIfNotSet(const Tfmodule& module, const ServerSetting& setting, CheckReport& report)
{
    const QString section = QLatin1String(setting.section);
    const QString key = QLatin1String(setting.key);
    try {
        if (IniFile(module.FullPath + QStringLiteral("setting.ini")).Names(section, key))
            return true;
    } catch (...) {
    }
    // Section and key are filled in before the second text is joined on; otherwise the %1 in that
    // text would be replaced by the section name instead of the value in effect.
    report.Problem(QLatin1String(setting.subject),
                   QStringLiteral("[%1] %2 not set; ").arg(section, key) +
                       QString::fromUtf8(setting.use).arg(setting.inEffect),
                   QString::fromUtf8(setting.fix));
    return false;
}

} // namespace

bool CheckServerSettings(const Tfmodule& module, CheckReport& report)
{
    const ServerSetting database{"PlayerKaraoke",
                                 "ServerLaguHost",
                                 "database server",
                                 "the player would use \"%1\", so the databases were not checked",
                                 "set ServerLaguHost in setting.ini to the venue's database server",
                                 module.ServerLaguHost};
    const ServerSetting time{"Transaksi",
                             "ServerTransaksi",
                             "time server",
                             "the player would set this PC's clock from \"%1\"",
                             "set ServerTransaksi in setting.ini to the host whose clock the rooms "
                             "follow",
                             module.ServerTransaksi};
    // Both keys are checked before returning, so an unnamed database server does not hide an
    // unnamed time server. Only the first answer is returned.
    const bool databaseNamed = ReportIfNotSet(module, database, report);
    ReportIfNotSet(module, time, report);
    return databaseNamed;
}
