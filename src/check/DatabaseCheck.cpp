/*
 * Checks that both databases can be reached and hold the procedures the player calls.
 * CheckDatabases runs CheckConnection once for the catalogue and once for authentication.
 * CheckConnection opens the connection, reads the account's procedures into a hash, then parses
 * each sample call text and compares its name and argument count with that hash. The samples come
 * from the CallText functions, so a change to a call there reaches this check without a second
 * list of names and counts.
 */
#include "check/DatabaseCheck.h"

#include "check/CheckReport.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/ProcedureCall.h"
#include "shared/Failure.h"

#include <QHash>
#include <QVector>

namespace {

// Every call of the system with sample arguments: the call texts name the procedures and give
// their numbers of arguments.
QVector<QString> CatalogueCalls()
{
    // These texts are parsed and never run, so only the number of arguments matters, not their
    // values. A call added to CallText is checked only once it is also listed here or in
    // AuthenticationCalls.
    return {CallText::Validasi_room(QStringLiteral("PC")),
            CallText::CekRoom_id(1),
            CallText::DeleteLaguALLPlaylist(QStringLiteral("ROOM")),
            CallText::SelectLaguFomPlaylist(1, QStringLiteral("ROOM")),
            CallText::SelectLagu(1),
            CallText::ListPlayList(QStringLiteral("ROOM")),
            CallText::Selectnextsong(QStringLiteral("ROOM")),
            CallText::CariJudulArtis(0, 0, 0, 0, QString(), QString()),
            CallText::RunningText(QStringLiteral("ROOM")),
            CallText::SavePopularSong(1)};
}

// These are kept apart from the catalogue's calls because they are looked up in the other
// database.
QVector<QString> AuthenticationCalls()
{
    return {CallText::validasi(1), CallText::Mapping(1),
            CallText::setRamdom(1, QStringLiteral("123456")), CallText::Koneksi(1)};
}

// The procedures of the connection's database that the account may use, with their numbers of
// parameters. Procedure names are compared regardless of case, as the server does.
QHash<QString, int> ProceduresOfAccount(DbConnection& connection)
{
    // DATABASE() limits the list to the connection's current database, so one query text serves
    // both connections. The inner count gives 0 for a procedure without parameters, and its
    // ROUTINE_TYPE condition keeps the parameters of a function with the same name out of the
    // count.
    const DbResult result = connection.RunFixedQuery(
        "SELECT r.ROUTINE_NAME, (SELECT COUNT(*) FROM information_schema.PARAMETERS p"
        " WHERE p.SPECIFIC_SCHEMA = r.ROUTINE_SCHEMA AND p.SPECIFIC_NAME = r.ROUTINE_NAME"
        " AND p.ROUTINE_TYPE = 'PROCEDURE')"
        " FROM information_schema.ROUTINES r"
        " WHERE r.ROUTINE_SCHEMA = DATABASE() AND r.ROUTINE_TYPE = 'PROCEDURE'",
        {.wantRows = true, .maxRows = 0, .timeoutSeconds = 30});
    QHash<QString, int> procedures;
    // A row with a NULL in either column is skipped, so its procedure is later reported as
    // missing. The keys are stored in lower case, and a lookup must lower its name too: AddSong
    // and addsong then meet under one key.
    for (const auto& row : result.rows)
        if (row.size() == 2 && row[0] && row[1])
            procedures.insert(QString::fromUtf8(*row[0]).toLower(), row[1]->toInt());
    return procedures;
}

// Chooses the advice by words in the server's error message. The match is case-sensitive and on
// English text, so a message in another language, like a refused connection, gets the general
// advice about the host and the server.
QString FixForOpenFailure(const QString& message)
{
    if (message.contains(QLatin1String("Access denied")))
        return QStringLiteral("set [Security] DatabaseUser and DatabasePassword in setting.ini "
                              "to the venue's player account");
    if (message.contains(QLatin1String("Unknown database")))
        return QStringLiteral("set [PlayerKaraoke] DatabaseLagu to the catalogue's name, or load "
                              "the venue database on the server");
    return QStringLiteral("check [PlayerKaraoke] ServerLaguHost and that the database server "
                          "runs and accepts connections from this PC");
}

// The result says only whether the connection opened. Missing procedures, wrong counts or a list
// that cannot be read go into the report but still return true, because the later checks can use
// the open connection.
bool CheckConnection(DbConnection& connection, const QString& connectionString,
                     const QString& subject, const QVector<QString>& calls, CheckReport& report)
{
    connection.LoginPrompt = false;
    connection.SetConnectionString(connectionString);
    try {
        connection.Open();
        report.Ok(subject, QStringLiteral("reachable with the settings' account"));
    } catch (const std::exception& failure) {
        const QString message = FailureMessage(failure);
        report.Problem(subject, message, FixForOpenFailure(message));
        return false;
    }

    // Without this list every call would look missing, so a failed query gives one problem line
    // and skips the comparison.
    QHash<QString, int> procedures;
    try {
        procedures = ProceduresOfAccount(connection);
    } catch (const std::exception& failure) {
        report.Problem(
            subject, QStringLiteral("its procedures cannot be listed: ") + FailureMessage(failure),
            QStringLiteral("check the database server's information_schema"));
        return true;
    }
    for (const QString& text : calls) {
        // Parsing the text takes the argument count from what the player would send. If a
        // procedure has five parameters and the text has six arguments, the line reads "takes 5
        // parameters, the player passes 6".
        const ProcedureCall call = ParseProcedureCall(text);
        const QString what = subject + QStringLiteral(" procedure ") + call.name;
        const auto found = procedures.constFind(call.name.toLower());
        if (found == procedures.constEnd())
            report.Problem(what, QStringLiteral("missing, or the account may not execute it"),
                           QStringLiteral("load the venue database's procedures and GRANT "
                                          "EXECUTE on this database to the player account"));
        else if (found.value() != call.arguments.size())
            report.Problem(what,
                           QStringLiteral("takes %1 parameters, the player passes %2")
                               .arg(found.value())
                               .arg(call.arguments.size()),
                           QStringLiteral("load the procedures of this release's venue database"));
        else
            report.Ok(what, QStringLiteral("callable with %1 arguments").arg(found.value()));
    }
    return true;
}

} // namespace

bool CheckDatabases(Tfmodule& module, CheckReport& report)
{
    // An empty name is reported but does not end the check. Both connections are still tried, so
    // their own problems show in the same run.
    if (module.DatabaseLagu.isEmpty())
        report.Problem(QStringLiteral("catalogue database"),
                       QStringLiteral("[PlayerKaraoke] DatabaseLagu is empty"),
                       QStringLiteral("set it to the name of the venue's song catalogue"));
    // Each result is stored before the two are combined. Joining the calls themselves with &&
    // would skip the authentication database whenever the catalogue failed to open.
    const bool catalogue =
        CheckConnection(module.AdoConn, module.CatalogueConnectionString(),
                        QStringLiteral("catalogue database \"%1\"").arg(module.DatabaseLagu),
                        CatalogueCalls(), report);
    const bool authentication =
        CheckConnection(module.AdoAuthen, module.AuthenConnectionString(),
                        QStringLiteral("authentication database \"authentification\""),
                        AuthenticationCalls(), report);
    return catalogue && authentication;
}
