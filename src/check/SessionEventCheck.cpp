/*
 * Asks the connected server for the state of the event and of its scheduler in one query, then
 * turns the answer into one report line. The status text picks the line, and the scheduler's state
 * only changes the wording when the event is enabled. Where the event exists but is disabled, the
 * advice contains a ready statement built from the catalogue's name. That statement is only
 * printed, not run.
 */
#include "check/SessionEventCheck.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "shared/Failure.h"

namespace {

const QString kEvent = QStringLiteral("akhiri_sesi_habis");

// Doubles each backtick inside the name and puts one at either end, so a`b becomes `a``b` and
// stays a single identifier. The name is taken by value because replace changes it in place.
QString QuotedIdentifier(QString name)
{
    return QLatin1Char('`') + name.replace(QLatin1Char('`'), QStringLiteral("``")) +
           QLatin1Char('`');
}

QString EnableStatement(const QString& catalogue)
{
    return QStringLiteral("ALTER EVENT %1.%2 ENABLE;")
        .arg(QuotedIdentifier(catalogue), QuotedIdentifier(kEvent));
}

} // namespace

void CheckSessionEvent(Tfmodule& module, CheckReport& report)
{
    const QString subject = QStringLiteral("session-ending event ") + kEvent;
    // Both texts stay empty when the query gives no row or a null. An empty status matches none of
    // the named states and ends in the last branch, which reports the event as missing.
    QString status;
    QString scheduler;
    try {
        // The player's account may not read events: the catalogue's function reads the
        // event's status with its definer's rights.
        const DbResult result =
            module.AdoConn.RunFixedQuery("SELECT status_akhiri_sesi(), @@global.event_scheduler",
                                         {.wantRows = true, .maxRows = 1, .timeoutSeconds = 30});
        // The size is tested before the two columns are indexed; each value may itself be null and
        // is tested before it is dereferenced.
        if (!result.rows.isEmpty() && result.rows[0].size() == 2) {
            const auto& row = result.rows[0];
            status = row[0] ? QString::fromUtf8(*row[0]) : QString();
            scheduler = row[1] ? QString::fromUtf8(*row[1]) : QString();
        }
    } catch (const std::exception& failure) {
        report.Problem(subject,
                       QStringLiteral("its state cannot be read: ") + FailureMessage(failure),
                       QStringLiteral("load this release's venue database, whose function "
                                      "status_akhiri_sesi tells it"));
        // Without a status there is nothing to judge, and going on would report the event as
        // missing as well.
        return;
    }

    const QString enable = EnableStatement(module.DatabaseLagu);
    // SLAVESIDE_DISABLED is kept apart from DISABLED because the remedy differs. On a Galera node,
    // wsrep_on is switched off for the session so that the ALTER EVENT stays on that node and is
    // not replicated to the others.
    if (status == QLatin1String("ENABLED"))
        report.Ok(subject,
                  scheduler == QLatin1String("ON")
                      ? QStringLiteral("enabled on this server; the event scheduler is ON")
                      : QStringLiteral("enabled on this server; the event scheduler is %1, so "
                                       "it does not run there")
                            .arg(scheduler));
    else if (status == QLatin1String("SLAVESIDE_DISABLED"))
        report.Problem(subject,
                       QStringLiteral("disabled on this server, a Galera node that received it "
                                      "by replication: sessions past their time end only on "
                                      "nodes where it is enabled"),
                       QStringLiteral("as an administrator on this node alone, run: SET SESSION "
                                      "wsrep_on = OFF; ") +
                           enable +
                           QStringLiteral(" (db/load --node does it on every node given)"));
    else if (status == QLatin1String("DISABLED"))
        report.Problem(subject,
                       QStringLiteral("disabled on this server: sessions past their booked time "
                                      "are not ended"),
                       QStringLiteral("as an administrator, run: ") + enable);
    else
        report.Problem(subject,
                       QStringLiteral("missing from the catalogue: sessions past their booked "
                                      "time are not ended"),
                       QStringLiteral("load this release's venue database (db/load)"));
}
