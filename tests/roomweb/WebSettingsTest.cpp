#include "roomweb/WebSettings.h"
#include "platform/DbConnectionString.h"
#include "roomweb/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("db;pass word");

// A folder with roomweb.ini, its database password and key files and a certificate pair. The
// file is written from section -> key -> value entries; every host in it is loopback.
class SettingsFolder {
public:
    using Entries = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

    SettingsFolder()
    {
        Write(QStringLiteral("database-password"), (kPassword + QStringLiteral("\r\nsecond\n")));
        Write(QStringLiteral("command-key"), QStringLiteral("Room-Key-1\n"));
        Write(QStringLiteral("cert.pem"), QStringLiteral("-----BEGIN CERTIFICATE-----\n"));
        Write(QStringLiteral("key.pem"), QStringLiteral("-----BEGIN PRIVATE KEY-----\n"));
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    void Write(const QString& name, const QString& text) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // The good settings.
    Entries Good() const
    {
        return {
            {QStringLiteral("Server"),
             {{QStringLiteral("Listen"), QStringLiteral("127.0.0.1   ; loopback only")},
              {QStringLiteral("Port"), QStringLiteral("8443")},
              {QStringLiteral("Threads"), QStringLiteral("3")},
              {QStringLiteral("CertificateFile"), Path(QStringLiteral("cert.pem"))},
              {QStringLiteral("KeyFile"), Path(QStringLiteral("key.pem"))}}},
            {QStringLiteral("Database"),
             {{QStringLiteral("Host"), QStringLiteral("127.0.0.1;Port=3307 ; the venue's server")},
              {QStringLiteral("Catalogue"), QStringLiteral("karaoke_2")},
              {QStringLiteral("Auth"), QStringLiteral("authentification")},
              {QStringLiteral("User"), QStringLiteral("roomweb_venue")},
              {QStringLiteral("PasswordFile"), Path(QStringLiteral("database-password"))},
              {QStringLiteral("SearchSessions"), QStringLiteral("12")}}},
            {QStringLiteral("Rooms"),
             {{QStringLiteral("CommandKeyFile"), Path(QStringLiteral("command-key"))},
              {QStringLiteral("HostFrom"), QStringLiteral("setting")},
              {QStringLiteral("ViewedPollMs"), QStringLiteral("500")},
              {QStringLiteral("BoardPollMs"), QStringLiteral("3000")}}},
            {QStringLiteral("RoomHosts"),
             {{QStringLiteral("3"), QStringLiteral("127.0.0.3")},
              {QStringLiteral("12"), QStringLiteral("localhost")}}},
            {QStringLiteral("Cashiers"), {{QStringLiteral("Kasir1"), Hash()}}},
            {QStringLiteral("Log"), {{QStringLiteral("ActionLog"), Path(QStringLiteral("a.log"))}}},
        };
    }

    static const QString& Hash()
    {
        static const QString hash = HashPassword(QStringLiteral("kasir"));
        return hash;
    }

    WebSettings Read(const Entries& entries) const
    {
        QString text;
        for (const auto& [section, keys] : entries) {
            text += QLatin1Char('[') + section + QStringLiteral("]\n");
            for (const auto& [key, value] : keys)
                text += key + QLatin1Char('=') + value + QLatin1Char('\n');
        }
        Write(QStringLiteral("roomweb.ini"), text);
        return ReadWebSettings(Path(QStringLiteral("roomweb.ini")));
    }

    // The good settings with one value set, or left out (nullptr).
    WebSettings ReadWith(const QString& section, const QString& key, const char* value) const
    {
        Entries entries = Good();
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const auto& entry) { return entry.first == section; });
        if (found == entries.end())
            found = entries.insert(entries.end(), {section, {}});
        auto& keys = found->second;
        std::erase_if(keys, [&](const auto& entry) { return entry.first == key; });
        if (value)
            keys.emplace_back(key, QString::fromUtf8(value));
        return Read(entries);
    }

private:
    QTemporaryDir dir_;
};

} // namespace

TEST(WebSettings, ReadsEveryValueOfAGoodFile)
{
    const SettingsFolder folder;
    const WebSettings s = folder.Read(folder.Good());
    EXPECT_TRUE(s.problems.isEmpty()) << s.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(s.warnings.isEmpty()) << s.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(s.listen, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.port, 8443);
    EXPECT_EQ(HttpThreadsOf(s), 3);
    EXPECT_EQ(s.searchSessions, 12);
    EXPECT_EQ(s.keyFile, folder.Path(QStringLiteral("key.pem")));
    EXPECT_EQ(s.databaseHost, QStringLiteral("127.0.0.1;Port=3307"));
    EXPECT_EQ(s.databasePassword, kPassword); // the first line, as it stands
    EXPECT_EQ(s.commandKey, QStringLiteral("Room-Key-1"));
    EXPECT_EQ(s.hostFrom, RoomHostSource::Setting);
    EXPECT_EQ(s.viewedPollMs, 500);
    EXPECT_EQ(s.boardPollMs, 3000);
    EXPECT_EQ(s.roomHosts, (QMap<int, QString>{{3, QStringLiteral("127.0.0.3")},
                                               {12, QStringLiteral("localhost")}}));
    EXPECT_EQ(s.cashiers, (QMap<QString, QString>{{QStringLiteral("kasir1"), folder.Hash()}}));
    EXPECT_EQ(s.actionLog, folder.Path(QStringLiteral("a.log")));

    // The connection strings read back as the server, database and account of the settings.
    for (const auto& [text, database] :
         {std::pair{CatalogueConnectionString(s), QStringLiteral("karaoke_2")},
          std::pair{AuthConnectionString(s), QStringLiteral("authentification")}}) {
        const DbConnectionParameters p = ParseConnectionString(text);
        EXPECT_EQ(p.server, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(p.port, 3307u);
        EXPECT_EQ(p.database, database);
        EXPECT_EQ(p.user, QStringLiteral("roomweb_venue"));
        EXPECT_EQ(p.password, kPassword);
    }
    for (const QString& line : DescribeWebSettings(s)) {
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Room-Key-1"))) << line.toStdString();
    }
}

TEST(WebSettings, LeftOutValuesTakeTheirDefaults)
{
    const SettingsFolder folder;
    const WebSettings s = folder.Read(
        {{QStringLiteral("Database"),
          {{QStringLiteral("PasswordFile"), folder.Path(QStringLiteral("database-password"))}}},
         {QStringLiteral("Cashiers"), {{QStringLiteral("kasir1"), folder.Hash()}}}});
    EXPECT_TRUE(s.problems.isEmpty()) << s.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(s.listen, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(s.port, 8080);
    EXPECT_EQ(s.httpThreads, 0);
    EXPECT_GE(HttpThreadsOf(s), 1);
    EXPECT_LE(HttpThreadsOf(s), kAutoHttpThreads);
    EXPECT_TRUE(s.certificateFile.isEmpty());
    EXPECT_EQ(s.databaseHost, QStringLiteral("127.0.0.1;Port=3306"));
    EXPECT_EQ(s.catalogue, QStringLiteral("karaoke"));
    EXPECT_EQ(s.databaseUser, QStringLiteral("roomweb_venue"));
    EXPECT_EQ(s.commandKey, QStringLiteral("ZvRoomCtl2026"));
    EXPECT_EQ(s.hostFrom, RoomHostSource::ComputerName);
    EXPECT_EQ(s.viewedPollMs, 1000);
    EXPECT_EQ(s.boardPollMs, 2000);
    EXPECT_EQ(s.actionLog, QStringLiteral("/var/log/roomweb/actions.log"));
}

TEST(WebSettings, ReportsEveryBadValueWithoutSecrets)
{
    const SettingsFolder folder;
    folder.Write(QStringLiteral("empty-password"), QStringLiteral("\nsecond line\n"));
    folder.Write(QStringLiteral("braces-password"), QStringLiteral("a;b}c\n"));
    const std::string dir = QDir(folder.Path(QString())).absolutePath().toStdString();
    const std::string missing = dir + "/missing";
    const std::string emptyPassword = dir + "/empty-password";
    const std::string bracesPassword = dir + "/braces-password";
    struct Case {
        const char* section;
        const char* key;
        const char* value; // nullptr: left out
        const char* problem;
    };
    const Case cases[] = {
        {"Server", "Port", "0", "[Server] Port: must be a whole number from 1 to 65535, not \"0\""},
        {"Server", "Port", "65536", "from 1 to 65535"},
        {"Server", "Port", "80a", "from 1 to 65535"},
        {"Server", "Port", "-1", "from 1 to 65535"},
        {"Server", "Port", "", "from 1 to 65535"},
        {"Server", "Listen", "everywhere", "[Server] Listen: must be an IP address"},
        {"Server", "KeyFile", nullptr, "HTTPS needs both CertificateFile and KeyFile"},
        {"Server", "CertificateFile", missing.c_str(), "[Server] CertificateFile: cannot read"},
        {"Database", "Host", "", "[Database] Host: must be"},
        {"Database", "Host", "127.0.0.1;Port=abc", "[Database] Host: must be"},
        {"Database", "Host", "127.0.0.1;Database=other", "[Database] Host: must be"},
        {"Database", "Host", "db venue", "[Database] Host: must be"},
        {"Database", "Catalogue", "karaoke;drop", "[Database] Catalogue: must be a database name"},
        {"Database", "Auth", "", "[Database] Auth: must be a database name"},
        {"Database", "User", "a;b", "[Database] User: must be 1 to 80 characters"},
        {"Database", "PasswordFile", missing.c_str(), "[Database] PasswordFile: cannot read"},
        {"Database", "PasswordFile", "", "[Database] PasswordFile: names no file"},
        {"Database", "PasswordFile", emptyPassword.c_str(), "is empty"},
        {"Database", "PasswordFile", bracesPassword.c_str(), "holds ';' and '}' together"},
        {"Rooms", "CommandKeyFile", missing.c_str(), "[Rooms] CommandKeyFile: cannot read"},
        {"Server", "Threads", "33", "[Server] Threads: must be a whole number from 0"},
        {"Database", "SearchSessions", "0", "[Database] SearchSessions: must be a whole number"},
        {"Rooms", "HostFrom", "dns", "[Rooms] HostFrom: must be computer-name or setting"},
        {"Rooms", "ViewedPollMs", "100", "[Rooms] ViewedPollMs: must be a whole number from 250"},
        {"Rooms", "ViewedPollMs", "10001", "ViewedPollMs: must be"},
        {"Rooms", "BoardPollMs", "499", "[Rooms] BoardPollMs: must be a whole number from 500"},
        {"Rooms", "BoardPollMs", "600000", "BoardPollMs: must be"},
        {"RoomHosts", "0", "127.0.0.1", "[RoomHosts] 0: is not a room id"},
        {"RoomHosts", "x", "127.0.0.1", "[RoomHosts] x: is not a room id"},
        {"RoomHosts", "5", "host;x", "[RoomHosts] 5: must be a host name or IP address"},
        {"RoomHosts", "5", "", "[RoomHosts] 5: must be a host name or IP address"},
        {"Cashiers", "Kasir1", "pbkdf2-sha256$120000$c2FsdA==$c2FsdA==",
         "[Cashiers] kasir1: is not a hash that roomweb --hash-password prints"},
        {"Cashiers", "kasir2", "plain-password", "[Cashiers] kasir2: is not a hash"},
        {"Cashiers", "kasir 3", "x", "[Cashiers] kasir 3: an account name is"},
        {"Log", "ActionLog", "actions.log", "[Log] ActionLog: must be an absolute path"},
    };
    for (const Case& c : cases) {
        const WebSettings s =
            folder.ReadWith(QString::fromUtf8(c.section), QString::fromUtf8(c.key), c.value);
        const std::string all = s.problems.join(QStringLiteral(" | ")).toStdString();
        SCOPED_TRACE(std::string(c.section) + " " + c.key + "=" + (c.value ? c.value : "(none)"));
        EXPECT_EQ(s.problems.size(), 1) << all;
        EXPECT_NE(all.find(c.problem), std::string::npos) << all;
        EXPECT_EQ(all.find(kPassword.toStdString()), std::string::npos) << all;
        EXPECT_EQ(all.find("pbkdf2"), std::string::npos) << all;
        EXPECT_EQ(all.find("plain-password"), std::string::npos) << all;
    }
}

TEST(WebSettings, SettingHostsWithoutRoomHostsAndAMissingFileAreProblems)
{
    const SettingsFolder folder;
    SettingsFolder::Entries entries = folder.Good();
    entries.erase(entries.begin() + 3); // [RoomHosts]
    const WebSettings noHosts = folder.Read(entries);
    EXPECT_EQ(
        noHosts.problems,
        QStringList(QStringLiteral("[Rooms] HostFrom: is setting, but [RoomHosts] names no room")));

    const WebSettings missing = ReadWebSettings(folder.Path(QStringLiteral("none.ini")));
    ASSERT_FALSE(missing.problems.isEmpty());
    EXPECT_EQ(missing.problems.front(),
              folder.Path(QStringLiteral("none.ini")) + QStringLiteral(": no such file"));
}

TEST(WebSettings, WarnsOfUnknownKeysAndOfNoCashier)
{
    const SettingsFolder folder;
    SettingsFolder::Entries entries = folder.Good();
    entries[0].second.emplace_back(QStringLiteral("Prot"), QStringLiteral("8080"));
    entries.erase(entries.begin() + 4); // [Cashiers]
    const WebSettings s = folder.Read(entries);
    EXPECT_TRUE(s.problems.isEmpty()) << s.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(s.warnings,
              QStringList({QStringLiteral("[Cashiers] names no account: nobody can log in to "
                                          "the console"),
                           QStringLiteral("[Server] prot: not a setting of roomweb; ignored")}));
}
