#include "data/Tfmodule.h"

#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// The defaults of the database account and of the controllers' key text: the values a venue's
// databases and controllers use unless setting.ini names others.
const QString kDefaultDatabaseUser = QStringLiteral("roomplayer_venue");
const QString kDefaultDatabasePassword = QStringLiteral("Kr40ke-R00m-Pl4yer-V3nue-Acc3ss-2026!");
const QString kDefaultCommandKey = QStringLiteral("ZvRoomCtl2026");
const QString kDefaultPromoFolder = QStringLiteral("/var/lib/roomplayer/slidepromo/picture");
const QString kDefaultDriveRoot = QStringLiteral("/mnt/roomplayer");
// The sound server whose sinks the room's volume is set on comes first; the trailing comma lets
// the media player fall back on its other outputs. Left to itself the media player would probe an
// output that the room PC does not run first, and print its errors at every song start.
const QString kDefaultAudioOutput = QStringLiteral("pulse,");
// Far more than a venue has controllers, far fewer than a flood.
constexpr int kDefaultMaxConnections = 256;
// More than the cashier's station or the venue's web controller ever opens.
constexpr int kDefaultMaxConnectionsPerPeer = 32;

// A setting of two values: `named` when the file gives it (in any case), else `otherwise`.
QString EitherOr(const IniFile& ini, const QString& section, const QString& key,
                 const QString& named, const QString& otherwise)
{
    const QString value = ini.ReadString(section, key, otherwise);
    return value.compare(named, Qt::CaseInsensitive) == 0 ? named : otherwise;
}

QString WithFinalSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void OpenQuietly(DbConnection& connection, const QString& connectionString)
{
    if (connection.Connected())
        return;
    try {
        connection.LoginPrompt = false;
        connection.SetConnectionString(connectionString);
        connection.Open();
    } catch (...) {
        // The caller's next call on the connection reports the failure.
    }
}

} // namespace

Tfmodule::Tfmodule(const QString& programFolder)
{
    DataModuleCreate(programFolder);
}

QString InstallationCommandKey()
{
    return kDefaultCommandKey;
}

QString DefaultProgramFolder(const QString& executableFolder, const QString& workingFolder)
{
    const auto holdsSettings = [](const QString& folder) {
        return QFileInfo(QDir(folder).filePath(QStringLiteral("setting.ini"))).exists();
    };
    if (!holdsSettings(executableFolder) && holdsSettings(workingFolder))
        return workingFolder;
    return executableFolder;
}

void Tfmodule::DataModuleCreate(const QString& programFolder)
{
    FullPath = WithFinalSeparator(
        programFolder.isEmpty()
            ? DefaultProgramFolder(QCoreApplication::applicationDirPath(), QDir::currentPath())
            : QDir(programFolder).absolutePath());
    UserDBLagu = kDefaultDatabaseUser;
    PassDBLagu = kDefaultDatabasePassword;
    CommandKey = kDefaultCommandKey;
    PromoFolder = kDefaultPromoFolder;
    DriveRoot = kDefaultDriveRoot;
    AudioOutput = kDefaultAudioOutput;
    MaxConnections = kDefaultMaxConnections;
    MaxConnectionsPerPeer = kDefaultMaxConnectionsPerPeer;
    MountCommand = QStringLiteral("mount.cifs");
    UnmountCommand = QStringLiteral("umount");
    TimeCommand = QStringLiteral("net");
    ReadSettingIni();
    ReadDspIni();
}

void Tfmodule::ReadSettingIni()
{
    // Guarded: an unreadable file stops the reading here, silently, and leaves the fields not
    // yet read as they were.
    try {
        const IniFile ini(FullPath + QStringLiteral("setting.ini"));
        const QString player = QStringLiteral("PlayerKaraoke");
        ServerLaguHost =
            ini.ReadString(player, QStringLiteral("ServerLaguHost"), QStringLiteral("10.0.0.1"));
        DatabaseLagu = ini.ReadString(player, QStringLiteral("DatabaseLagu"), QString());
        iVolMas = ini.ReadInteger(player, QStringLiteral("VolMaster"), 0);
        iVolAwal = ini.ReadInteger(player, QStringLiteral("VolAwal"), 0);
        monitor = ini.ReadInteger(player, QStringLiteral("MonitorPerintah"), 0);
        intervalpromo = ini.ReadInteger(player, QStringLiteral("IntervalPromo"), 0);
        TyeDSP = ini.ReadInteger(player, QStringLiteral("DSPType"), 0);
        ServerTransaksi =
            ini.ReadString(QStringLiteral("Transaksi"), QStringLiteral("ServerTransaksi"),
                           QStringLiteral("10.0.0.1"));
        const QString commandServer = QStringLiteral("CommandServer");
        const int maxConnections =
            ini.ReadInteger(commandServer, QStringLiteral("MaxConnections"), MaxConnections);
        if (maxConnections >= 1)
            MaxConnections = maxConnections;
        const int perPeer = ini.ReadInteger(commandServer, QStringLiteral("MaxConnectionsPerPeer"),
                                            MaxConnectionsPerPeer);
        if (perPeer >= 1)
            MaxConnectionsPerPeer = perPeer;
        MaxConnectionsPerPeer = std::min(MaxConnectionsPerPeer, std::max(1, MaxConnections - 1));
        AllowFrom = ini.ReadString(commandServer, QStringLiteral("AllowFrom"), AllowFrom).trimmed();

        const QString security = QStringLiteral("Security");
        UserDBLagu = ini.ReadString(security, QStringLiteral("DatabaseUser"), UserDBLagu);
        PassDBLagu = ini.ReadString(security, QStringLiteral("DatabasePassword"), PassDBLagu);
        CommandKey = ini.ReadString(security, QStringLiteral("CommandKey"), CommandKey);

        const QString linuxSection = QStringLiteral("Linux");
        PromoFolder = ini.ReadString(linuxSection, QStringLiteral("PromoFolder"), PromoFolder);
        DriveRoot = ini.ReadString(linuxSection, QStringLiteral("DriveRoot"), DriveRoot);
        MountCommand = ini.ReadString(linuxSection, QStringLiteral("MountCommand"), MountCommand);
        UnmountCommand =
            ini.ReadString(linuxSection, QStringLiteral("UnmountCommand"), UnmountCommand);
        TimeCommand = ini.ReadString(linuxSection, QStringLiteral("TimeCommand"), TimeCommand);
        AudioOutput = ini.ReadString(linuxSection, QStringLiteral("AudioOutput"), AudioOutput);
        PairingUrl =
            ini.ReadString(linuxSection, QStringLiteral("PairingUrl"), PairingUrl).trimmed();
        // Only "faster" picks the faster engine; only "off" keeps the TV free of notes.
        KeyEngine = EitherOr(ini, linuxSection, QStringLiteral("KeyEngine"),
                             QStringLiteral("faster"), KeyEngine);
        VideoPath = ini.ReadString(linuxSection, QStringLiteral("VideoPath"), VideoPath).toLower();
        VideoOutput =
            ini.ReadString(linuxSection, QStringLiteral("VideoOutput"), VideoOutput).toLower();
        TvNotes =
            EitherOr(ini, linuxSection, QStringLiteral("TvNotes"), QStringLiteral("off"), TvNotes);
    } catch (...) {
    }
}

void Tfmodule::ReadDspIni()
{
    try {
        const IniFile ini(FullPath + QStringLiteral("dsp.ini"));
        ComPortnya = ini.ReadString(QStringLiteral("DSP"), QStringLiteral("ComPort"), QString());
        micDefault = ini.ReadInteger(QStringLiteral("DEFAULT"), QStringLiteral("MIC"), 0);
    } catch (...) {
    }
}

QString Tfmodule::CatalogueConnectionString() const
{
    return ComposeConnectionString(ServerLaguHost, DatabaseLagu, UserDBLagu, PassDBLagu);
}

QString Tfmodule::AuthenConnectionString() const
{
    return ComposeConnectionString(ServerLaguHost, QStringLiteral("authentification"), UserDBLagu,
                                   PassDBLagu);
}

void Tfmodule::Connected()
{
    OpenQuietly(AdoConn, CatalogueConnectionString());
}

void Tfmodule::ConnectedAuthen()
{
    OpenQuietly(AdoAuthen, AuthenConnectionString());
}
