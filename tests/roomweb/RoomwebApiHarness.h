#pragma once

#include "roomweb/RoomwebService.h"
#include "support/TestPlayer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <memory>

// What the API tests drive: roomweb in the test's process, spoken to over loopback HTTP and
// WebSockets, and the room players it controls.

// One HTTP answer, and how long it took.
struct WebAnswer {
    int status = 0; // 0: no answer within the wait
    QJsonObject body;
    QByteArray raw;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 elapsedMs = 0;

    QByteArray Header(const QByteArray& name) const;
    QString Error() const { return body.value("error").toString(); }
};

// A browser without a cookie jar of its own: each call carries exactly the headers given.
class WebClient {
public:
    explicit WebClient(quint16 port);
    WebAnswer Call(const QByteArray& verb, const QString& pathAndQuery,
                   const QByteArray& body = QByteArray(),
                   const QList<QPair<QByteArray, QByteArray>>& headers = {});
    WebAnswer Get(const QString& pathAndQuery,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        return Call("GET", pathAndQuery, QByteArray(), headers);
    }
    quint16 Port() const { return port_; }

private:
    quint16 port_;
    QNetworkAccessManager manager_;
};

// A page's live feed: every text frame the server sent, as JSON.
class LiveFeed {
public:
    LiveFeed(quint16 port, const QString& pathAndQuery, const QByteArray& cookie = QByteArray());
    // Whether the server took the WebSocket (false once it refused or closed it).
    bool WaitConnected(int milliseconds = 5000);
    // Whether the server closed it at once as "policy violated", having sent nothing.
    bool WaitRefused(int milliseconds = 5000);
    // The index of the first message from `from` on of this type, or -1 when none came in time.
    int WaitFor(const QString& type, qsizetype from = 0, int milliseconds = 5000);

    QList<QJsonObject> messages;
    bool connected = false;
    bool ended = false;
    QWebSocket socket;
};

// A loopback port that takes connections and never answers, as a room whose program hangs.
class SilentPort {
public:
    SilentPort();
    quint16 Port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

// A loopback relay to the test server's MariaDB, which the test can cut: afterwards its port
// refuses connections and every relayed session is gone, as when the venue's server stops.
class DatabaseRelay {
public:
    DatabaseRelay();
    QString Host() const; // as [Database] Host writes it
    void Cut();

private:
    QTcpServer server_;
    QList<QTcpSocket*> sockets_;
};

// A room player of the test server's room `id`, its song 9003 on drive C, its command server
// on a free loopback port; in session or on standby.
class ApiRoomPlayer {
public:
    ApiRoomPlayer(int id, const QString& name, bool active);
    quint16 Port() const;
    const QString& CommandKey() const { return player.module->CommandKey; }
    bool Active() const;
    // The room's own answer to a command, from a controller of the test's own.
    QString Ask(const QString& command);

    QTemporaryDir drives;
    TestPlayer player;
};

// The controllers' account that the test script made on its private MariaDB.
QString ControllerDatabasePassword();

// roomweb's settings for the tests: loopback only, port 0 (a free one), the test server's
// catalogue (or another database host), every room of `roomHosts` on 127.0.0.1, the cashier
// "kasir1" with `cashierPassword`, the fastest polls, the action log in `actionLog`.
WebSettings ApiSettings(const QString& commandKey, const QList<int>& roomHosts,
                        const QString& cashierPassword, const QString& actionLog,
                        const QString& databaseHost = QString());
