#include "check/SettingsInEffect.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A fixed text, so its length tells nothing about the length of the value it stands for.
const QString kMasked = QStringLiteral("********");

QString Pair(const char* key, const QString& value)
{
    return QLatin1String(key) + QLatin1Char('=') + value;
}

// Turns the number into text and passes it to the overload above, so both kinds of value get the
// same form.
QString Pair(const char* key, int value)
{
    return Pair(key, QString::number(value));
}

// The host setting goes into the connection string as it is, so it may carry a password too.
QString HostWithoutSecrets(QString host)
{
    // The group keeps the key and its equals sign, and the text up to the next semicolon is
    // replaced: "db1;Password=abc;Port=3306" becomes "db1;Password=********;Port=3306". The match
    // ignores case and allows spaces before the equals sign.
    static const QRegularExpression secret(QStringLiteral("((?:password|pwd)\\s*=)[^;]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    return host.replace(secret, QStringLiteral("\\1") + kMasked);
}

} // namespace

void ReportSettingsInEffect(const Tfmodule& m, CheckReport& report)
{
    const QString subject = QStringLiteral("settings in effect");
    report.Ok(subject,
              QStringList{QStringLiteral("[PlayerKaraoke]"),
                          Pair("ServerLaguHost", HostWithoutSecrets(m.ServerLaguHost)),
                          Pair("DatabaseLagu", m.DatabaseLagu), Pair("VolMaster", m.iVolMas),
                          Pair("VolAwal", m.iVolAwal), Pair("MonitorPerintah", m.monitor),
                          Pair("IntervalPromo", m.intervalpromo), Pair("DSPType", m.TyeDSP)}
                  .join(QLatin1Char(' ')));
    report.Ok(subject,
              QStringList{QStringLiteral("[Transaksi]"), Pair("ServerTransaksi", m.ServerTransaksi),
                          QStringLiteral("[CommandServer]"),
                          Pair("MaxConnections", m.MaxConnections),
                          Pair("MaxConnectionsPerPeer", m.MaxConnectionsPerPeer),
                          Pair("AllowFrom", m.AllowFrom), QStringLiteral("[Security]"),
                          Pair("DatabaseUser", kMasked), Pair("DatabasePassword", kMasked),
                          Pair("CommandKey", kMasked)}
                  .join(QLatin1Char(' ')));
    report.Ok(subject,
              QStringList{QStringLiteral("[Linux]"), Pair("PromoFolder", m.PromoFolder),
                          Pair("DriveRoot", m.DriveRoot), Pair("MountCommand", m.MountCommand),
                          Pair("UnmountCommand", m.UnmountCommand),
                          Pair("TimeCommand", m.TimeCommand), Pair("AudioOutput", m.AudioOutput),
                          Pair("KeyEngine", m.KeyEngine), Pair("VideoPath", m.VideoPath),
                          Pair("VideoOutput", m.VideoOutput), Pair("TvNotes", m.TvNotes),
                          Pair("PairingUrl", m.PairingUrl)}
                  .join(QLatin1Char(' ')));
    report.Ok(subject, QStringList{QStringLiteral("dsp.ini [DSP]"), Pair("ComPort", m.ComPortnya),
                                   QStringLiteral("[DEFAULT]"), Pair("MIC", m.micDefault)}
                           .join(QLatin1Char(' ')));
}
