/*
 * Runs the checks one after another and writes their findings into one shared CheckReport:
 * settings first, then the certificate, the database with its procedures, and last the rooms.
 * CheckDatabase also hands on the rows of ListRoom, because the hosts and ports that CheckRooms
 * tries are derived from them; without those rows the rooms are not tried. A failing step becomes
 * a report line instead of ending the run, so one run shows as many findings as it can reach.
 */
#include "roomweb/RoomwebCheck.h"

#include "check/CheckReport.h"
#include "platform/DbConnection.h"
#include "roomweb/DbRows.h"
#include "roomweb/RoomHost.h"
#include "wire/ControllerClient.h"

#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace {

// Each procedure with arguments that read or refuse and never change anything.
const struct {
    // Also the key by which CheckDatabase picks out the ListRoom result, so renaming that entry
    // would leave the rooms unchecked.
    const char* name;
    // Passed as they stand, so their number must match the procedure's parameters: a refused call
    // would be listed as missing.
    std::initializer_list<ProcedureCall::Argument> probe;
} kProcedures[] = {
    {"ListRoom", {}},
    {"ListGolongan", {}},
    {"ListKategori", {}},
    {"CariChannel", {QString()}},
    {"SelectLagu", {ProcedureCall::Integer{QStringLiteral("0")}}},
    {"ListPlayList", {QString()}},
};

// Procedures that change things: only whether the server knows them.
const char* const kChangingProcedures[] = {
    "CekKodeChannel", "AddLaguPlaylist", "DeleteLaguPlaylist", "UpLaguPlaylist", "BukaSesi",
    "TambahSesi",     "AkhiriSesi",      "KirimRunningText",   "CariJudulArtis"};

// Adds exactly one line to the report: the first step that fails ends the check, and the Ok line
// is reached only past the expiry test.
void CheckCertificate(const WebSettings& settings, CheckReport& report)
{
    // Running without a certificate is allowed, hence a warning: RoomwebService then leaves the
    // TLS configuration of its servers unset.
    if (settings.certificateFile.isEmpty()) {
        report.Warning(QStringLiteral("[Server] CertificateFile"),
                       QStringLiteral("not set: pages, passwords and guests' codes travel in the "
                                      "clear"),
                       QStringLiteral("set CertificateFile and KeyFile for HTTPS"));
        return;
    }
    QFile certificateFile(settings.certificateFile);
    QFile keyFile(settings.keyFile);
    // The key is not even opened when the certificate fails to open, which is why the message
    // names both paths.
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        report.Problem(
            QStringLiteral("[Server] CertificateFile"),
            QStringLiteral("cannot read %1 or %2").arg(settings.certificateFile, settings.keyFile),
            QStringLiteral("make both readable by the roomweb user"));
        return;
    }
    const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
    const QByteArray keyBytes = keyFile.readAll();
    // QSslKey must be told the algorithm in advance and is null when the PEM does not fit it, so
    // both kinds are tried. RoomwebService accepts the same two, RSA and EC; a key of another kind
    // is refused in both places.
    const bool keyOk = !QSslKey(keyBytes, QSsl::Rsa, QSsl::Pem).isNull() ||
                       !QSslKey(keyBytes, QSsl::Ec, QSsl::Pem).isNull();
    if (certificate.isNull() || !keyOk) {
        report.Problem(QStringLiteral("[Server] CertificateFile"),
                       QStringLiteral("not a PEM certificate and private key"),
                       QStringLiteral("give the PEM files of the server's certificate and key"));
        return;
    }
    const QDateTime expiry = certificate.expiryDate();
    // QDateTime compares moments, not displayed times, so the certificate's UTC expiry and the
    // local current time can be compared directly.
    if (expiry < QDateTime::currentDateTime()) {
        report.Problem(QStringLiteral("[Server] CertificateFile"),
                       QStringLiteral("expired on %1").arg(expiry.toString(Qt::ISODate)),
                       QStringLiteral("renew the certificate"));
        return;
    }
    report.Ok(QStringLiteral("[Server] CertificateFile"),
              QStringLiteral("%1, valid until %2")
                  .arg(certificate.subjectDisplayName(), expiry.toString(Qt::ISODate)));
}

// The rooms' records, or nothing when the database cannot be reached.
std::optional<DbResult> CheckDatabase(const WebSettings& settings, CheckReport& report)
{
    DbConnection connection;
    connection.SetConnectionString(CatalogueConnectionString(settings));
    try {
        connection.Open();
    } catch (const std::exception& failure) {
        report.Problem(QStringLiteral("[Database] Host"),
                       QStringLiteral("cannot connect: %1").arg(QString::fromUtf8(failure.what())),
                       QStringLiteral("check Host, User, PasswordFile and that the server runs"));
        // Ends the check of procedures and rooms alike, since both need this connection.
        return std::nullopt;
    }
    report.Ok(QStringLiteral("[Database] Host"),
              QStringLiteral("%1, catalogue %2").arg(settings.databaseHost, settings.catalogue));
    // Stays empty when ListRoom itself fails, even though the connection works; the caller then
    // skips the rooms, and the reason stands among the missing procedures.
    std::optional<DbResult> rooms;
    QStringList missing;
    for (const auto& procedure : kProcedures) {
        // Caught per procedure, so that one failure does not hide the next: the failures are
        // collected in `missing` and reported together in a single line.
        try {
            DbRunOptions options;
            options.wantRows = true;
            options.timeoutSeconds = 10;
            DbResult result =
                connection.Run(MakeCall(QLatin1String(procedure.name), procedure.probe), options);
            // Compared as QLatin1String because comparing the two char pointers would compare
            // addresses, not text.
            if (QLatin1String(procedure.name) == QLatin1String("ListRoom"))
                rooms = result;
        } catch (const std::exception& failure) {
            missing << QStringLiteral("%1 (%2)").arg(QLatin1String(procedure.name),
                                                     QString::fromUtf8(failure.what()));
        }
    }
    // A call with the wrong number of arguments is refused before it runs, so this asks the
    // server whether each changing procedure exists without running it.
    for (const char* name : kChangingProcedures) {
        try {
            DbRunOptions options;
            options.timeoutSeconds = 10;
            // Called without arguments on purpose. A procedure that takes no parameters would
            // really run here, so only procedures with at least one parameter may stand in
            // kChangingProcedures.
            connection.Run(MakeCall(QLatin1String(name), {}), options);
        } catch (const std::exception& failure) {
            const QString text = QString::fromUtf8(failure.what());
            // The error's text decides. "does not exist" and "denied" count as missing; another
            // error, such as the expected refusal for the wrong number of arguments, is passed
            // over because it shows nothing missing.
            if (text.contains(QLatin1String("does not exist")))
                missing << QStringLiteral("%1 (does not exist)").arg(QLatin1String(name));
            else if (text.contains(QLatin1String("denied")))
                missing << QStringLiteral("%1 (%2)").arg(QLatin1String(name), text);
        }
    }
    // The number in the Ok line follows the two tables: 6 reading and 9 changing procedures give
    // "all 15 that roomweb calls".
    if (missing.isEmpty())
        report.Ok(QStringLiteral("Procedures"),
                  QStringLiteral("all %1 that roomweb calls")
                      .arg(std::size(kProcedures) + std::size(kChangingProcedures)));
    else
        report.Problem(QStringLiteral("Procedures"), missing.join(u"; "),
                       QStringLiteral("load db/catalogue-controller-procedures.sql (db/load) and "
                                      "grant EXECUTE to the controllers' account"));
    return rooms;
}

// Asks the rooms one after another and adds one line for each, so a room that cannot be reached
// does not keep the following ones from being tried.
void CheckRooms(const WebSettings& settings, const DbResult& rooms, CheckReport& report)
{
    // The same rule and look-up that HostFinderOf gives the running service, so the check tries
    // the host that the service would use.
    const RoomHostRule rule = RoomHostRuleOf(settings);
    for (int i = 0; i < rooms.rows.size(); ++i) {
        const DbRow row(rooms, i);
        const int id = row.Integer("idroom");
        const QString subject = QStringLiteral("Room %1 \"%2\"").arg(id).arg(row.Text("namaroom"));
        QString why;
        const std::optional<QString> host = RoomHostFor(rule, id, row.Text("namapc"), &why);
        const int port = row.Integer("port");
        // Two causes share this branch: without a host the reason is what RoomHostFor put into
        // `why`; with a host it must be the port that is missing.
        if (!host || port <= 0) {
            report.Problem(subject, host ? QStringLiteral("no command port (no koneksi row)") : why,
                           QStringLiteral("give the room a host in [RoomHosts] or its computer "
                                          "name in the room record, and a koneksi row"));
            continue;
        }
        // Connecting and asking both report failure by exception, so one handler covers a refused
        // connection and a missing answer. The client lives only inside this block; nothing is
        // carried over to the next room.
        try {
            ControllerClient client(settings.commandKey, 3000);
            client.Connect(*host, quint16(port));
            const QString answer = client.Command(QStringLiteral("38#"));
            // The answer is shown, not judged: whatever text comes back without an exception
            // counts as a working command port. It is put in last, so a "%1" inside it is not
            // replaced by a later arg().
            report.Ok(subject, QStringLiteral("%1:%2 answers %3").arg(*host).arg(port).arg(answer));
        } catch (const std::exception& failure) {
            report.Problem(subject,
                           QStringLiteral("%1:%2 does not answer: %3")
                               .arg(*host)
                               .arg(port)
                               .arg(QString::fromUtf8(failure.what())),
                           QStringLiteral("start the room's player; let this server through its "
                                          "[CommandServer] AllowFrom and firewall"));
        }
    }
}

} // namespace

bool CheckRoomweb(const WebSettings& settings, CheckReport& report)
{
    // Listed as Ok lines so that the report shows the values in force, whether or not problems
    // follow.
    for (const QString& line : DescribeWebSettings(settings))
        report.Ok(QStringLiteral("Setting"), line);
    // RoomwebService refuses to start on these same problems; here they are only reported, and the
    // later checks still run with the settings as read.
    for (const QString& problem : settings.problems)
        report.Problem(QStringLiteral("Settings"), problem, QStringLiteral("correct roomweb.ini"));
    for (const QString& warning : settings.warnings)
        report.Warning(QStringLiteral("Settings"), warning, QStringLiteral("see roomweb(1)"));
    if (settings.cashiers.isEmpty())
        report.Warning(QStringLiteral("[Cashiers]"),
                       QStringLiteral("no account: nobody can log in to the console"),
                       QStringLiteral("add one with the hash of roomweb --hash-password"));
    CheckCertificate(settings, report);
    if (const std::optional<DbResult> rooms = CheckDatabase(settings, report))
        CheckRooms(settings, *rooms, report);
    // The partial checks return no verdict of their own, so the result is read from the report
    // they wrote to.
    return report.AllOk();
}
