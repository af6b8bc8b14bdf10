/*
 * Reads the settings files line by line and reports what the player would ignore or replace by a
 * default. CheckFile loads a file and passes its text to CheckLines, which compares it with a
 * table of known sections and keys. For setting.ini, two further checks then read single values
 * through IniFile: one for who can read the stored secrets, one for the pairing address. The
 * tables must follow the keys the player reads, since a key absent from them is reported as
 * unknown.
 */
#include "check/SettingsFileCheck.h"

#include "check/CheckReport.h"
#include "platform/IniFile.h"
#include "platform/SystemCommands.h"
#include "remote/PairingUrl.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

enum class Kind { Text, Integer };

// What CheckLines knows about one key. The fallback is used only in the message about an unusable
// integer, so for Text keys its value has no effect.
struct KnownKey {
    Kind kind;
    int fallback; // what the player takes for an integer that does not convert
};

using KnownSections = QHash<QString, QHash<QString, KnownKey>>; // lower-case names

// Names must be entered here in lower case: CheckLines lowers what it reads before the lookup, so
// an entry with a capital letter would never match. An integer's number is the one reported as in
// effect: "MaxConnections=many" is said to give 256.
KnownSections SettingIniKeys()
{
    return {
        {QStringLiteral("playerkaraoke"),
         {{QStringLiteral("serverlaguhost"), {Kind::Text, 0}},
          {QStringLiteral("databaselagu"), {Kind::Text, 0}},
          {QStringLiteral("volmaster"), {Kind::Integer, 0}},
          {QStringLiteral("volawal"), {Kind::Integer, 0}},
          {QStringLiteral("monitorperintah"), {Kind::Integer, 0}},
          {QStringLiteral("intervalpromo"), {Kind::Integer, 0}},
          {QStringLiteral("dsptype"), {Kind::Integer, 0}}}},
        {QStringLiteral("transaksi"), {{QStringLiteral("servertransaksi"), {Kind::Text, 0}}}},
        {QStringLiteral("commandserver"),
         {{QStringLiteral("maxconnections"), {Kind::Integer, 256}},
          {QStringLiteral("maxconnectionsperpeer"), {Kind::Integer, 32}},
          {QStringLiteral("allowfrom"), {Kind::Text, 0}}}},
        {QStringLiteral("security"),
         {{QStringLiteral("databaseuser"), {Kind::Text, 0}},
          {QStringLiteral("databasepassword"), {Kind::Text, 0}},
          {QStringLiteral("commandkey"), {Kind::Text, 0}}}},
        {QStringLiteral("linux"),
         {{QStringLiteral("promofolder"), {Kind::Text, 0}},
          {QStringLiteral("driveroot"), {Kind::Text, 0}},
          {QStringLiteral("mountcommand"), {Kind::Text, 0}},
          {QStringLiteral("unmountcommand"), {Kind::Text, 0}},
          {QStringLiteral("timecommand"), {Kind::Text, 0}},
          {QStringLiteral("audiooutput"), {Kind::Text, 0}},
          {QStringLiteral("keyengine"), {Kind::Text, 0}},
          {QStringLiteral("videopath"), {Kind::Text, 0}},
          {QStringLiteral("videooutput"), {Kind::Text, 0}},
          {QStringLiteral("tvnotes"), {Kind::Text, 0}},
          {QStringLiteral("pairingurl"), {Kind::Text, 0}}}},
    };
}

KnownSections DspIniKeys()
{
    return {
        {QStringLiteral("dsp"), {{QStringLiteral("comport"), {Kind::Text, 0}}}},
        {QStringLiteral("default"), {{QStringLiteral("mic"), {Kind::Integer, 0}}}},
    };
}

// Removes one pair of equal quotes, so that "12" in quotes is judged as the number 12. A value
// that opens with one kind and closes with the other stays whole, and so does a lone quote mark,
// which the size test keeps from being taken as both ends.
QString WithoutMatchingQuotes(const QString& value)
{
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == '\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool Converts(const QString& value)
{
    // The integer rule gives its fallback for a text that does not convert: two different
    // fallbacks agree only on a converted value.
    return ParseProfileInteger(value, 0) == ParseProfileInteger(value, 1);
}

// Reports every line the player would pass over or replace; returns the number of problems.
int CheckLines(const QString& name, const QString& text, const KnownSections& known,
               CheckReport& report)
{
    // The report counts over the whole run, so the problems of this file are the difference from
    // here to the end.
    const int before = report.Problems();
    const QHash<QString, KnownKey>* section = nullptr;
    bool sectionRead = false; // the player reads only the first section of a name
    QSet<QString> sectionsSeen;
    QSet<QString> keysSeen;
    // A file with CRLF line ends leaves a carriage return on each piece; the trimming below
    // removes it.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const QString where = QStringLiteral("%1:%2").arg(name).arg(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // For "[Linux]" the bracket is at 6, so five characters are taken from position 1.
            // Without a closing bracket the length is -1, which takes the rest of the line.
            const QString sectionName = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            const QString lower = sectionName.toLower();
            // Must be worked out before the insert on the next line, which would make every
            // section look like a repeat.
            sectionRead = !sectionsSeen.contains(lower);
            sectionsSeen.insert(lower);
            // Keys repeat only within a section: the same name under two sections is two settings.
            keysSeen.clear();
            const auto found = known.constFind(lower);
            // Points into the caller's table, which therefore has to outlive the loop and stay
            // unchanged. Null marks an unknown section.
            section = found == known.constEnd() ? nullptr : &found.value();
            if (!section)
                report.Problem(
                    where,
                    QStringLiteral("unknown section [%1]; the player ignores it").arg(sectionName),
                    QStringLiteral("correct its name or remove it"));
            else if (!sectionRead)
                report.Problem(
                    where,
                    QStringLiteral("section [%1] appears a second time; the player "
                                   "reads only the first")
                        .arg(sectionName),
                    QStringLiteral("move its keys into the first [%1]").arg(sectionName));
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // A '#' line that does contain '=' goes on, since it reads as a key whose name starts with
        // '#'. It is reported below as unknown, with the advice to use ';'.
        if (equals < 0 && line.startsWith(QLatin1Char('#')))
            continue; // no setting either way: a note in the shell's comment style
        if (equals < 0) {
            report.Problem(where, QStringLiteral("\"%1\" is no key=value line; ignored").arg(line),
                           QStringLiteral("write it as key=value or start it with ';'"));
            continue;
        }
        const QString key = line.left(equals).trimmed();
        // True only until the first section line, known or not, because unknown names are entered
        // in the set too.
        if (sectionsSeen.isEmpty()) {
            report.Problem(where + QStringLiteral(": ") + key,
                           QStringLiteral("a key before any [section]; ignored"),
                           QStringLiteral("move it under its section"));
            continue;
        }
        // Skipping these keys keeps a misspelt section to one problem line instead of one for each
        // key under it.
        if (!section || !sectionRead)
            continue; // the section's line was reported
        const auto found = section->constFind(key.toLower());
        if (found == section->constEnd()) {
            report.Problem(where + QStringLiteral(": ") + key,
                           QStringLiteral("unknown key; the player ignores it"),
                           key.startsWith(QLatin1Char('#'))
                               ? QStringLiteral("start a comment with ';'")
                               : QStringLiteral("correct its name or remove it"));
            continue;
        }
        // The first value is the one in effect, so the value of a repeat is not examined.
        if (keysSeen.contains(key.toLower())) {
            report.Problem(where + QStringLiteral(": ") + key,
                           QStringLiteral("repeated key; the player keeps the first value"),
                           QStringLiteral("remove one of them"));
            continue;
        }
        keysSeen.insert(key.toLower());
        const QString value = WithoutMatchingQuotes(line.mid(equals + 1).trimmed());
        // An integer key with nothing after the '=' passes without a report; only a text that is
        // present and does not convert is a problem.
        if (found->kind == Kind::Integer && !value.isEmpty() && !Converts(value))
            report.Problem(where + QStringLiteral(": ") + key,
                           QStringLiteral("\"%1\" is not a whole number; the player uses %2")
                               .arg(value)
                               .arg(found->fallback),
                           QStringLiteral("write a decimal number, or hexadecimal as 0x1F"));
    }
    return report.Problems() - before;
}

// The keys of setting.ini whose values are secrets, as the player reads them.
QStringList SecretsIn(const QString& path)
{
    QStringList named;
    try {
        // Reads through IniFile rather than through the lines above, so that a key counts only if
        // the player itself would get a value for it.
        const IniFile ini(path);
        for (const char* key : {"DatabasePassword", "CommandKey"})
            if (!ini.ReadString(QStringLiteral("Security"), QLatin1String(key), QString())
                     .isEmpty())
                named.append(QLatin1String(key));
    } catch (const std::exception&) {
        // A file the check cannot read is reported by the caller.
    }
    return named;
}

// A setting.ini that holds a password or the key text must be readable by its owner alone, the
// player's user: any other user of the PC who can read it can reach the venue's databases.
void CheckSecretsArePrivate(const QString& path, CheckReport& report)
{
    const QStringList secrets = SecretsIn(path);
    struct stat status = {};
    // The order matters: stat fills in the mode that the last test reads, and a file without
    // secrets needs no look at all. Mode 600 ends here, while 640 and 644 go on to the report.
    if (secrets.isEmpty() || stat(QFile::encodeName(path).constData(), &status) != 0 ||
        (status.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return;
    // The mask drops the file type bits and base 8 gives the form chmod takes: 0100640 becomes
    // "640".
    const QString mode = QString::number(status.st_mode & 07777, 8);
    const group* owningGroup = getgrgid(status.st_gid);
    // The right of all users outweighs the group's: 644 names every user, 640 only the group. A
    // group without an entry on this PC is shown by its number, as is an owner without one below.
    const QString readers =
        (status.st_mode & S_IROTH)
            ? QStringLiteral("every user of this PC")
            : QStringLiteral("the members of the group %1")
                  .arg(owningGroup ? QString::fromLocal8Bit(owningGroup->gr_name)
                                   : QString::number(status.st_gid));
    const passwd* owner = getpwuid(status.st_uid);
    // The texts go into one arg() call each, which replaces all places in a single pass, so a "%2"
    // inside a path or name is not taken for a place to fill.
    report.Problem(path,
                   QStringLiteral("holds %1 and is readable by %2 (mode %3)")
                       .arg(secrets.join(QStringLiteral(" and ")), readers, mode),
                   QStringLiteral("chmod 600 %1 (it stays readable by its owner, %2, who must "
                                  "be the player's user)")
                       .arg(ShellWord(path), owner ? QString::fromLocal8Bit(owner->pw_name)
                                                   : QString::number(status.st_uid)));
}

// The room's QR symbol carries [Linux] PairingUrl: a guest's phone must be able to open it.
void CheckPairingUrl(const QString& path, CheckReport& report)
{
    QString pattern;
    try {
        pattern = IniFile(path).ReadString(QStringLiteral("Linux"), QStringLiteral("PairingUrl"),
                                           QString());
    } catch (const std::exception&) {
        return; // reported by the caller
    }
    // Blanks alone count as not set, and an unset address is no fault: the check then prints
    // nothing about it.
    pattern = pattern.trimmed();
    if (pattern.isEmpty())
        return;
    const QString subject = QStringLiteral("[Linux] PairingUrl");
    // Only an address that cannot be opened counts as a problem. A missing {code} still leads the
    // guest to the page, so it is a warning and leaves the result of the whole check unchanged.
    switch (CheckPairingUrlPattern(pattern)) {
    case PairingUrlFault::NotWebAddress:
        report.Problem(
            subject,
            QStringLiteral("\"%1\" is no http:// or https:// address with a host: a "
                           "guest who scans the room's QR code reaches no page")
                .arg(pattern),
            QStringLiteral("write the address of the room's page on the venue's "
                           "server, e.g. http://venue-server:8080/r/{channel}?k={code}"));
        break;
    case PairingUrlFault::NoCode:
        report.Warning(subject,
                       QStringLiteral("\"%1\" has no {code}: a guest who scans the room's QR "
                                      "code must still type the pairing code")
                           .arg(pattern),
                       QStringLiteral("put {code} where the room's page takes the code, e.g. "
                                      "?k={code}"));
        break;
    case PairingUrlFault::None:
        report.Ok(subject, QStringLiteral("the QR code opens ") + pattern);
        break;
    }
}

// Handles one settings file from its presence to its contents. `required` decides only what a
// missing file means: a problem for one that must be there, an OK line for one that may be left
// out. A file that is there but cannot be read is a problem in both cases.
void CheckFile(const QString& folder, const QString& name, const KnownSections& known,
               bool required, CheckReport& report)
{
    // Joined without a separator, so the folder must end with one.
    const QString path = folder + name;
    if (!QFileInfo::exists(path)) {
        if (required)
            report.Problem(path,
                           QStringLiteral("missing; the player runs on its defaults "
                                          "(database server 10.0.0.1)"),
                           QStringLiteral("copy the template setting.ini into the program "
                                          "folder and fill it in"));
        else
            report.Ok(path, QStringLiteral("not present; its defaults are in effect"));
        return;
    }
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // readAll gives no failure of its own, only fewer bytes, so the error is asked for afterwards.
    // Without this test a file that failed while being read would be judged by the part that
    // arrived.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        report.Problem(path,
                       QStringLiteral("cannot be read (%1); the player runs on its defaults")
                           .arg(file.errorString()),
                       QStringLiteral("make it a readable file of the room user "
                                      "(chown and chmod 600)"));
        return;
    }
    // An empty file has no line to complain about and gets the OK line too.
    if (CheckLines(path, DecodeProfileText(bytes), known, report) == 0)
        report.Ok(path, QStringLiteral("every line is understood"));
    // These run even when lines were reported above, since a misspelt key elsewhere says nothing
    // about the file's mode or the address.
    if (name == QLatin1String("setting.ini")) {
        CheckSecretsArePrivate(path, report);
        CheckPairingUrl(path, report);
    }
}

} // namespace

void CheckSettingsFiles(const QString& programFolder, CheckReport& report)
{
    // The main file is required and dsp.ini is not: without the latter its defaults apply and the
    // check goes on with an OK line.
    CheckFile(programFolder, QStringLiteral("setting.ini"), SettingIniKeys(), true, report);
    CheckFile(programFolder, QStringLiteral("dsp.ini"), DspIniKeys(), false, report);
}
