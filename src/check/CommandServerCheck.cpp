/*
 * Judges the command server's list of permitted peers from the settings alone, without connecting
 * to anything. An empty list ends the check with a warning. Otherwise each unusable entry is a
 * problem of its own, and a last line tells whether usable entries remain.
 */
#include "check/CommandServerCheck.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "wire/PeerAddressList.h"

void CheckCommandServerAccess(const Tfmodule& module, CheckReport& report)
{
    const QString subject = QStringLiteral("command server");
    const PeerAddressList allowed = PeerAddressList::Parse(module.AllowFrom);
    // Decided first, because an empty list admits everyone while a list without one usable entry,
    // handled at the end, admits no one. Being a warning, it leaves the report's problem count as
    // it was.
    if (allowed.AllowsAnyone()) {
        report.Warning(subject,
                       QStringLiteral("[CommandServer] AllowFrom is empty: any device on the "
                                      "venue's network, a guest's phone too, can drive the room "
                                      "(CommandKey only scrambles the data block; it does not "
                                      "authenticate a command)"),
                       QStringLiteral("set AllowFrom to the cashier's address and the address of "
                                      "the venue's server that runs the web controller, or let "
                                      "only those reach this port at the venue's firewall"));
        return;
    }
    for (const QString& entry : allowed.InvalidEntries())
        report.Problem(subject,
                       QStringLiteral("[CommandServer] AllowFrom entry \"%1\" is not an address or "
                                      "a network, so it lets no one in")
                           .arg(entry),
                       QStringLiteral("write it as an address (192.168.1.20, fd00::20) or a "
                                      "network (192.168.1.0/24, fd00::/64), or remove it"));
    // Looked at in addition to the invalid entries: a list of two valid entries and one invalid
    // gives one problem line and then an OK line that names the two.
    if (allowed.Entries().isEmpty())
        report.Problem(subject,
                       QStringLiteral("[CommandServer] AllowFrom names no address or network: no "
                                      "controller can connect, the cashier's neither"),
                       QStringLiteral("name the cashier's address and the venue server's, or "
                                      "leave AllowFrom empty and close the port at the firewall"));
    else
        report.Ok(subject, QStringLiteral("connections only from ") +
                               allowed.Entries().join(QStringLiteral(", ")));
}
