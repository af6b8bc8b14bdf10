/*
 * Reads the service's ini file, checks its values and derives connection strings, a thread count
 * and a printable description from them. ReadWebSettings runs one function per section, or per
 * pair of related ones; these fetch values through SettingsReader, which supplies defaults and
 * collects faults. A fault does not stop the reading, so one run reports as many as it can, and
 * the settings are fit for use only when `problems` is empty. Entries in `warnings` mark what the
 * service can run with.
 */
#include "roomweb/WebSettings.h"

#include "data/Tfmodule.h"
#include "platform/DbConnectionString.h"
#include "platform/IniFile.h"
#include "roomweb/PasswordHash.h"
#include "shared/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QThread>
#include <optional>

namespace {

// Shown in place of a command key read from a file; its fixed length tells nothing of the key's.
const QString kMasked = QStringLiteral("********");
// A secret's file holds one line; anything far longer is not such a file.
constexpr qint64 kSecretFileBytes = 4096;

// The keys each section knows, in lower case; others are reported as ignored.
const QMap<QString, QStringList> kKnownKeys = {
    {QStringLiteral("Server"),
     {QStringLiteral("listen"), QStringLiteral("port"), QStringLiteral("threads"),
      QStringLiteral("certificatefile"), QStringLiteral("keyfile")}},
    {QStringLiteral("Database"),
     {QStringLiteral("host"), QStringLiteral("catalogue"), QStringLiteral("auth"),
      QStringLiteral("user"), QStringLiteral("passwordfile"), QStringLiteral("searchsessions")}},
    {QStringLiteral("Rooms"),
     {QStringLiteral("commandkeyfile"), QStringLiteral("hostfrom"), QStringLiteral("viewedpollms"),
      QStringLiteral("boardpollms")}},
    {QStringLiteral("Log"), {QStringLiteral("actionlog")}},
};

// Reads values as roomweb.ini writes them and collects what is wrong with them.
class SettingsReader {
public:
    // Keeps references only, so the file and the settings must outlive the reader; problems go
    // straight into those settings.
    SettingsReader(const IniFile& ini, WebSettings& settings)
        : ini_(ini)
        , settings_(settings)
    {
    }

    // The value without its comment; `fallback` when the file does not name the key.
    QString Text(const QString& section, const QString& key, const QString& fallback) const
    {
        // A key that is named but left blank gives an empty text, not the fallback, so a bare
        // "Port=" ends as a problem in Number.
        if (!ini_.Names(section, key))
            return fallback;
        return WithoutComment(ini_.ReadString(section, key, QString()));
    }

    // Only records the fault. Number then returns the default, whereas a text setting such as
    // Listen keeps the refused value.
    void Problem(const QString& section, const QString& key, const QString& what)
    {
        settings_.problems.append(QStringLiteral("[%1] %2: %3").arg(section, key, what));
    }

    // A whole number within the bounds, else the fallback and a problem.
    int Number(const QString& section, const QString& key, int fallback, int low, int high)
    {
        // The fallback takes the same way as a value from the file, so it must itself lie within
        // the bounds, or an absent key would be reported as wrong.
        const QString text = Text(section, key, QString::number(fallback));
        const std::optional<int> value = WholeNumber(text);
        if (value && *value >= low && *value <= high)
            return *value;
        Problem(section, key,
                QStringLiteral("must be a whole number from %1 to %2, not \"%3\"")
                    .arg(low)
                    .arg(high)
                    .arg(text));
        return fallback;
    }

    static QString WithoutComment(const QString& value)
    {
        // A ';' opens a comment only at the start or after white space: "8080 ; web" becomes
        // "8080", while "db1;Port=3307" stays whole, as the database's Host needs. Written as "db1
        // ;Port=3307" it would lose its port.
        static const QRegularExpression comment(QStringLiteral("(^|\\s);.*$"));
        return QString(value).remove(comment).trimmed();
    }

    static std::optional<int> WholeNumber(const QString& text)
    {
        // Nine digits at most, so toInt cannot overflow: 999999999 still fits an int. Signs,
        // blanks and an empty text are refused.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        return text.toInt();
    }

private:
    const IniFile& ini_;
    WebSettings& settings_;
};

bool IsHostName(const QString& host)
{
    // Labels of letters, digits and inner hyphens, joined by dots: "room-3.local" passes, "-room"
    // does not. IPv6 addresses fail this pattern because of their colons and are let in by
    // QHostAddress below.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*"
                       "[A-Za-z0-9])?)*$"));
    return (host.size() <= 253 && name.match(host).hasMatch()) || !QHostAddress(host).isNull();
}

// The first line of a secret's file, without its line end; a problem text when there is none.
std::optional<QString> FirstLine(const QString& path, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray line = file.read(kSecretFileBytes);
    // A file without a line end counts as one line. "abc\r\n" gives "abc"; blanks are kept, since
    // they may belong to the secret.
    line = line.left(line.indexOf('\n') < 0 ? line.size() : line.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    // Checked after the line end is removed, so a file that starts with a blank line is refused
    // even if text follows.
    if (line.isEmpty()) {
        *problem = QStringLiteral("the first line of %1 is empty").arg(path);
        return std::nullopt;
    }
    return QString::fromUtf8(line);
}

void ReadServer(SettingsReader& read, WebSettings& s)
{
    const QString server = QStringLiteral("Server");
    s.listen = read.Text(server, QStringLiteral("Listen"), s.listen);
    // QHostAddress only parses and looks nothing up, so a host name is refused here, "localhost"
    // included.
    if (QHostAddress(s.listen).isNull())
        read.Problem(server, QStringLiteral("Listen"),
                     QStringLiteral("must be an IP address such as 0.0.0.0 or ::, not \"%1\"")
                         .arg(s.listen));
    // Port 0, which WebFronts::Listen would take as "any free port", is not allowed from the file.
    s.port = read.Number(server, QStringLiteral("Port"), s.port, 1, 65535);
    // Here 0 is a valid value: it leaves the count to HttpThreadsOf.
    s.httpThreads =
        read.Number(server, QStringLiteral("Threads"), s.httpThreads, 0, kMaxHttpThreads);
    s.certificateFile = read.Text(server, QStringLiteral("CertificateFile"), QString());
    s.keyFile = read.Text(server, QStringLiteral("KeyFile"), QString());
    // True when exactly one of the two is named; without either, the check passes and no
    // certificate is set.
    if (s.certificateFile.isEmpty() != s.keyFile.isEmpty())
        read.Problem(server, QStringLiteral("CertificateFile"),
                     QStringLiteral("HTTPS needs both CertificateFile and KeyFile, or neither"));
    // Tests only that the named files can be read, not what they hold.
    for (const auto& [key, path] : {std::pair{QStringLiteral("CertificateFile"), s.certificateFile},
                                    std::pair{QStringLiteral("KeyFile"), s.keyFile}})
        if (!path.isEmpty() && !QFileInfo(path).isReadable())
            read.Problem(server, key, QStringLiteral("cannot read %1").arg(path));
}

void CheckDatabaseHost(SettingsReader& read, const QString& host)
{
    // "host", "host;Port=N" or "localhost;Socket=PATH", as the room players write ServerLaguHost
    const QStringList parts = host.split(QLatin1Char(';'));
    // The part before the first ';' must be a host; each part after it must be a valid Port or
    // Socket, and the loop stops at the first that is not. "db1;Port=3307" passes, "db1;Port=0"
    // fails, and so does "db1;", whose last part is empty.
    bool ok = IsHostName(parts.front().trimmed());
    for (qsizetype i = 1; ok && i < parts.size(); ++i) {
        const QString name = parts[i].section(QLatin1Char('='), 0, 0).trimmed().toLower();
        // Takes everything after the first '=', so a socket path may hold further '=' signs.
        const QString value = parts[i].section(QLatin1Char('='), 1).trimmed();
        const std::optional<int> port = SettingsReader::WholeNumber(value);
        ok = (name == QLatin1String("port") && port && *port >= 1 && *port <= 65535) ||
             (name == QLatin1String("socket") && value.startsWith(QLatin1Char('/')));
    }
    if (!ok)
        read.Problem(QStringLiteral("Database"), QStringLiteral("Host"),
                     QStringLiteral("must be \"host\", \"host;Port=N\" or "
                                    "\"localhost;Socket=PATH\", not \"%1\"")
                         .arg(host));
}

void ReadDatabase(SettingsReader& read, WebSettings& s)
{
    const QString database = QStringLiteral("Database");
    s.databaseHost = read.Text(database, QStringLiteral("Host"), s.databaseHost);
    CheckDatabaseHost(read, s.databaseHost);
    // The two names go to ComposeConnectionString without the BracedConnectionValue that the
    // password gets, so a character with a meaning there, such as ';', has to be refused here.
    static const QRegularExpression databaseName(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    // The pairs hold pointers to the fields, so the loop writes into the settings although the
    // pairs are copies.
    for (auto [key, value] : {std::pair{QStringLiteral("Catalogue"), &s.catalogue},
                              std::pair{QStringLiteral("Auth"), &s.authDatabase}}) {
        *value = read.Text(database, key, *value);
        if (!databaseName.match(*value).hasMatch())
            read.Problem(database, key,
                         QStringLiteral("must be a database name of letters, digits and _, "
                                        "not \"%1\"")
                             .arg(*value));
    }
    s.databaseUser = read.Text(database, QStringLiteral("User"), s.databaseUser);
    // Refuses ';' and braces for the same reason as the database names: the user is passed on
    // unbraced too.
    static const QRegularExpression userName(QStringLiteral("^[^;{}\\x00-\\x1f]{1,80}$"));
    if (!userName.match(s.databaseUser).hasMatch())
        read.Problem(database, QStringLiteral("User"),
                     QStringLiteral("must be 1 to 80 characters without ; { } or control "
                                    "characters"));
    s.passwordFile = read.Text(database, QStringLiteral("PasswordFile"), s.passwordFile);
    s.searchSessions = read.Number(database, QStringLiteral("SearchSessions"), s.searchSessions, 1,
                                   kMaxSearchSessions);
    // Preset for the case that no file is named; FirstLine replaces the text when a named file
    // fails.
    QString problem = QStringLiteral("names no file; the database password is its first line");
    const std::optional<QString> password =
        s.passwordFile.isEmpty() ? std::nullopt : FirstLine(s.passwordFile, &problem);
    // Of the three outcomes only the last stores the password. An empty result of
    // BracedConnectionValue means that it cannot be written into a connection string, so it is
    // reported now and not at the first connection.
    if (!password)
        read.Problem(database, QStringLiteral("PasswordFile"), problem);
    else if (BracedConnectionValue(*password).isEmpty())
        read.Problem(database, QStringLiteral("PasswordFile"),
                     QStringLiteral("the password in %1 holds ';' and '}' together, which the "
                                    "database connection cannot carry")
                         .arg(s.passwordFile));
    else
        s.databasePassword = *password;
}

void ReadRooms(SettingsReader& read, const IniFile& ini, WebSettings& s)
{
    const QString rooms = QStringLiteral("Rooms");
    s.commandKeyFile = read.Text(rooms, QStringLiteral("CommandKeyFile"), QString());
    // The installation's key is the default; a named file replaces it only if its first line can
    // be read, otherwise the default stays and a problem is recorded.
    s.commandKey = InstallationCommandKey();
    if (!s.commandKeyFile.isEmpty()) {
        QString problem;
        if (const std::optional<QString> key = FirstLine(s.commandKeyFile, &problem))
            s.commandKey = *key;
        else
            read.Problem(rooms, QStringLiteral("CommandKeyFile"), problem);
    }
    // Compared without regard to case below. An unknown word leaves hostFrom at its default, and
    // the problem tells of it.
    const QString hostFrom =
        read.Text(rooms, QStringLiteral("HostFrom"), QStringLiteral("computer-name"));
    if (hostFrom.compare(QLatin1String("computer-name"), Qt::CaseInsensitive) == 0)
        s.hostFrom = RoomHostSource::ComputerName;
    else if (hostFrom.compare(QLatin1String("setting"), Qt::CaseInsensitive) == 0)
        s.hostFrom = RoomHostSource::Setting;
    else
        read.Problem(rooms, QStringLiteral("HostFrom"),
                     QStringLiteral("must be computer-name or setting, not \"%1\"").arg(hostFrom));
    s.viewedPollMs = read.Number(rooms, QStringLiteral("ViewedPollMs"), s.viewedPollMs,
                                 kMinViewedPollMs, kMaxViewedPollMs);
    s.boardPollMs = read.Number(rooms, QStringLiteral("BoardPollMs"), s.boardPollMs,
                                kMinBoardPollMs, kMaxBoardPollMs);

    const QString roomHosts = QStringLiteral("RoomHosts");
    // The keys of this section are data: "7=room-7.local" maps room 7 to that host. A key such as
    // "0" or "x7" is refused, and a refused entry is left out of the map while the others are
    // still read.
    for (const QString& key : ini.Keys(roomHosts)) {
        const std::optional<int> room = SettingsReader::WholeNumber(key);
        const QString host = read.Text(roomHosts, key, QString());
        if (!room || *room < 1)
            read.Problem(roomHosts, key, QStringLiteral("is not a room id (a whole number)"));
        else if (!IsHostName(host))
            read.Problem(roomHosts, key,
                         QStringLiteral("must be a host name or IP address, not \"%1\"").arg(host));
        else
            s.roomHosts.insert(*room, host);
    }
    // Looks at the keys as written, not at the accepted hosts, so a section with only faulty
    // entries is not reported a second time here.
    if (s.hostFrom == RoomHostSource::Setting && ini.Keys(roomHosts).isEmpty())
        read.Problem(rooms, QStringLiteral("HostFrom"),
                     QStringLiteral("is setting, but [RoomHosts] names no room"));
}

void ReadCashiers(SettingsReader& read, const IniFile& ini, WebSettings& s)
{
    const QString cashiers = QStringLiteral("Cashiers");
    static const QRegularExpression account(QStringLiteral("^[a-z0-9._-]{1,64}$"));
    // Each key is an account name and its value a password hash. An entry gets into `cashiers`
    // only when both pass, so a faulty one cannot be used to log in.
    for (const QString& key : ini.Keys(cashiers)) {
        // The hash is not shown: it is what a guesser would start from.
        if (!account.match(key).hasMatch())
            read.Problem(cashiers, key,
                         QStringLiteral("an account name is 1 to 64 letters, digits, '.', '_' or "
                                        "'-'"));
        else if (!IsPasswordHash(read.Text(cashiers, key, QString())))
            read.Problem(cashiers, key,
                         QStringLiteral("is not a hash that roomweb --hash-password prints"));
        else
            s.cashiers.insert(key, read.Text(cashiers, key, QString()));
    }
    // A warning and not a problem, because the guests' pages do not depend on a console account.
    if (ini.Keys(cashiers).isEmpty())
        s.warnings.append(
            QStringLiteral("[Cashiers] names no account: nobody can log in to the console"));
}

void ReadLog(SettingsReader& read, WebSettings& s)
{
    s.actionLog = read.Text(QStringLiteral("Log"), QStringLiteral("ActionLog"), s.actionLog);
    // Empty is allowed and stands for the standard error stream. A relative path is refused, as
    // its meaning would change with the directory the service is started from.
    if (!s.actionLog.isEmpty() && !s.actionLog.startsWith(QLatin1Char('/')))
        read.Problem(
            QStringLiteral("Log"), QStringLiteral("ActionLog"),
            QStringLiteral("must be an absolute path or empty, not \"%1\"").arg(s.actionLog));
}

void WarnOfUnknownKeys(const IniFile& ini, WebSettings& s)
{
    // RoomHosts and Cashiers are absent from the table because their keys are room ids and account
    // names, checked by their own readers. The comparison is case-sensitive against lower-case
    // names, so it relies on IniFile::Keys giving keys in lower case. A section that the table
    // does not name goes unreported.
    for (auto section = kKnownKeys.cbegin(); section != kKnownKeys.cend(); ++section)
        for (const QString& key : ini.Keys(section.key()))
            if (!section.value().contains(key))
                s.warnings.append(QStringLiteral("[%1] %2: not a setting of roomweb; ignored")
                                      .arg(section.key(), key));
}

QString ConnectionString(const WebSettings& s, const QString& database)
{
    // The password is kept as read and braced only here; ReadDatabase has refused one that cannot
    // be braced.
    return ComposeConnectionString(s.databaseHost, database, s.databaseUser,
                                   BracedConnectionValue(s.databasePassword));
}

} // namespace

WebSettings ReadWebSettings(const QString& path)
{
    WebSettings settings;
    // Optional, because the file is opened inside the try block but must live on for the readers
    // after it, and may have to be made a second time.
    std::optional<IniFile> ini;
    try {
        // Recorded as a problem of its own, so that a mistyped path does not pass for a file that
        // leaves everything at its defaults.
        if (!QFileInfo::exists(path))
            settings.problems.append(QStringLiteral("%1: no such file").arg(path));
        ini.emplace(path);
    } catch (const Failure& failure) {
        settings.problems.append(FailureMessage(failure));
        ini.emplace(QString()); // the defaults, so that the other checks still run
    }
    // Made only once `ini` holds a value, since it keeps a reference to it; from here on, problems
    // land in the object that is returned.
    SettingsReader read(*ini, settings);
    ReadServer(read, settings);
    ReadDatabase(read, settings);
    ReadRooms(read, *ini, settings);
    ReadCashiers(read, *ini, settings);
    ReadLog(read, settings);
    WarnOfUnknownKeys(*ini, settings);
    return settings;
}

QString CatalogueConnectionString(const WebSettings& settings)
{
    // Meant for settings without problems: after a refused password file, databasePassword was
    // never filled in.
    return ConnectionString(settings, settings.catalogue);
}

QString AuthConnectionString(const WebSettings& settings)
{
    return ConnectionString(settings, settings.authDatabase);
}

int HttpThreadsOf(const WebSettings& settings)
{
    // A count from the file is taken as it is, since ReadServer has bounded it; the automatic one
    // follows the processor's cores, at least 1 and at most kAutoHttpThreads.
    if (settings.httpThreads > 0)
        return settings.httpThreads;
    return std::clamp(QThread::idealThreadCount(), 1, kAutoHttpThreads);
}

QStringList DescribeWebSettings(const WebSettings& s)
{
    // The description is meant to be shown, so it leaves secrets out: the password appears only as
    // its file's name, the command key as a mask or a remark, and the cashiers as account names
    // without their hashes.
    QStringList hosts;
    for (auto it = s.roomHosts.cbegin(); it != s.roomHosts.cend(); ++it)
        hosts.append(QString::number(it.key()) + QLatin1Char('=') + it.value());
    // One text per section, in the ini file's own form. Threads shows both the setting and its
    // result, so 0 on a machine that gets 4 reads "Threads=0 (4 in use)".
    return {
        QStringLiteral("[Server] Listen=%1 Port=%2 Threads=%3 (%4 in use) CertificateFile=%5 "
                       "KeyFile=%6")
            .arg(s.listen)
            .arg(s.port)
            .arg(s.httpThreads)
            .arg(HttpThreadsOf(s))
            .arg(s.certificateFile, s.keyFile),
        QStringLiteral("[Database] Host=%1 Catalogue=%2 Auth=%3 User=%4 PasswordFile=%5 "
                       "SearchSessions=%6")
            .arg(s.databaseHost, s.catalogue, s.authDatabase, s.databaseUser, s.passwordFile)
            .arg(s.searchSessions),
        QStringLiteral("[Rooms] CommandKeyFile=%1 (key %2) HostFrom=%3 ViewedPollMs=%4 "
                       "BoardPollMs=%5")
            .arg(s.commandKeyFile.isEmpty() ? QStringLiteral("(none)") : s.commandKeyFile,
                 s.commandKeyFile.isEmpty() ? QStringLiteral("the installation's") : kMasked,
                 s.hostFrom == RoomHostSource::Setting ? QStringLiteral("setting")
                                                       : QStringLiteral("computer-name"))
            .arg(s.viewedPollMs)
            .arg(s.boardPollMs),
        QStringLiteral("[RoomHosts] %1").arg(hosts.join(QLatin1Char(' '))),
        QStringLiteral("[Cashiers] %1").arg(QStringList(s.cashiers.keys()).join(QLatin1Char(' '))),
        QStringLiteral("[Log] ActionLog=%1")
            .arg(s.actionLog.isEmpty() ? QStringLiteral("(the standard error stream)")
                                       : s.actionLog),
    };
}
