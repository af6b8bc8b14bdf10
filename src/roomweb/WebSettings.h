#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Where roomweb finds a room's PC: through the name service from the room record's computer
// name (namapc), or from [RoomHosts] alone. An entry of [RoomHosts] overrides either way.
enum class RoomHostSource { ComputerName, Setting };

// roomweb.ini, read once at start-up. Every value is checked; what is wrong is listed in
// `problems` (roomweb does not start with any) and what is doubtful in `warnings`. A ';' at the
// start of a value or after a blank begins a comment. Neither list ever holds a secret: the
// database password and the rooms' command key are read from files of their own and kept only
// here.
struct WebSettings {
    // [Server]
    QString listen = QStringLiteral("0.0.0.0");
    int port = 8080;
    QString certificateFile; // both set: HTTPS only
    QString keyFile;
    int httpThreads = 0; // 0: the server's cores, at most kAutoHttpThreads
    // [Database]
    QString databaseHost = QStringLiteral("127.0.0.1;Port=3306"); // as ServerLaguHost is written
    QString catalogue = QStringLiteral("karaoke");
    QString authDatabase = QStringLiteral("authentification");
    QString databaseUser = QStringLiteral("roomweb_venue");
    QString passwordFile = QStringLiteral("/etc/roomweb/database-password");
    QString databasePassword; // the first line of passwordFile; never logged or shown
    int searchSessions = 32;  // at most, for the guests' searches; opened as searches need them
    // [Rooms]
    QString commandKeyFile;
    QString commandKey; // the first line of commandKeyFile, else the installation's key; secret
    RoomHostSource hostFrom = RoomHostSource::ComputerName;
    int viewedPollMs = 1000;
    int boardPollMs = 2000;
    // [RoomHosts] idroom=host
    QMap<int, QString> roomHosts;
    // [Cashiers] account=hash (account names in lower case, as they compare ignoring case)
    QMap<QString, QString> cashiers;
    // [Log] empty: the standard error stream
    QString actionLog = QStringLiteral("/var/log/roomweb/actions.log");

    QStringList problems;
    QStringList warnings;
};

// [Server] Threads: how many threads read requests and write answers.
constexpr int kAutoHttpThreads = 8;
constexpr int kMaxHttpThreads = 32;
constexpr int kMaxSearchSessions = 128;
// The threads that `settings` asks for, 0 resolved to the machine's cores.
int HttpThreadsOf(const WebSettings& settings);

// Bounds of the poll intervals, in milliseconds.
constexpr int kMinViewedPollMs = 250;
constexpr int kMaxViewedPollMs = 10000;
constexpr int kMinBoardPollMs = 500;
constexpr int kMaxBoardPollMs = 60000;

WebSettings ReadWebSettings(const QString& path);

// Connection strings for DbConnection: the catalogue's and the authentification database's, on
// the server of [Database] Host with the controllers' account.
QString CatalogueConnectionString(const WebSettings& settings);
QString AuthConnectionString(const WebSettings& settings);

// The settings in effect, one "[Section] Key=value" line each, secrets masked (for --check).
QStringList DescribeWebSettings(const WebSettings& settings);
