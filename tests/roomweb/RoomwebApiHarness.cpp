/*
 * Puts both sides of a roomweb API test on loopback: clients that speak HTTP and WebSocket to the
 * service, and the peers the service itself talks to, namely a room player, a port that stays
 * silent and a relay to the database that can be cut. Most of this lives on the test's own thread,
 * so the waits go through WaitUntil with a condition instead of blocking. The settings built at
 * the end tie the two sides together, pointing the service at the given rooms and at a database
 * host, which may be the relay's.
 */
#include "roomweb/RoomwebApiHarness.h"

#include "roomweb/PasswordHash.h"
#include "support/MediaFixtures.h"
#include "support/TestDatabase.h"
#include "wire/ControllerClient.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSpinBox>
#include <future>
#include <gtest/gtest.h>

QByteArray WebAnswer::Header(const QByteArray& name) const
{
    // HTTP header names do not depend on case, so "set-cookie" answers for "Set-Cookie". The first
    // match wins, and a missing header reads the same as an empty one.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

WebClient::WebClient(quint16 port)
    : port_(port)
{
    manager_.setProxy(QNetworkProxy::NoProxy);
}

WebAnswer WebClient::Call(const QByteArray& verb, const QString& pathAndQuery,
                          const QByteArray& body,
                          const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery)));
    // the test sends and reads every cookie itself
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Started before the request goes out, so the time covers connecting, the server's work and
    // reading the answer.
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QNetworkReply> reply(manager_.sendCustomRequest(request, verb, body));
    WebAnswer answer;
    // Giving up leaves status and elapsedMs at 0. A test that bounds elapsedMs must check the
    // status too, or a timeout would pass as a fast answer.
    if (!WaitUntil([&] { return reply->isFinished(); }, 20000))
        return answer;
    answer.elapsedMs = timer.elapsed();
    // A reply that failed before any HTTP status arrived has no such attribute, which also gives
    // 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.raw = reply->readAll();
    // Anything but a JSON object, such as an HTML page, gives an empty body here; raw still holds
    // the bytes.
    answer.body = QJsonDocument::fromJson(answer.raw).object();
    answer.headers = reply->rawHeaderPairs();
    return answer;
}

LiveFeed::LiveFeed(quint16 port, const QString& pathAndQuery, const QByteArray& cookie)
{
    // The handlers are attached before the socket opens, so no early signal is missed. A later
    // close sets ended but leaves connected true.
    QObject::connect(&socket, &QWebSocket::connected, [this] { connected = true; });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { ended = true; });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
        messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    QNetworkRequest request(
        QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(pathAndQuery)));
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.open(request);
}

bool LiveFeed::WaitConnected(int milliseconds)
{
    // Waiting for either flag lets a refusal end the wait early. A server that accepts the
    // handshake and then closes sets both flags, hence the last check.
    return WaitUntil([this] { return connected || ended; }, milliseconds) && connected && !ended;
}

bool LiveFeed::WaitRefused(int milliseconds)
{
    // The close code is read after the wait, once the close has happened. A plain connection
    // failure carries another code and does not count as a refusal.
    return WaitUntil([this] { return ended; }, milliseconds) && messages.isEmpty() &&
           socket.closeCode() == QWebSocketProtocol::CloseCodePolicyViolated;
}

int LiveFeed::WaitFor(const QString& type, qsizetype from, int milliseconds)
{
    int found = -1;
    // Each check scans again from the given index, so a message that came before the call is found
    // too. The wait's own result is not needed, as found stays -1 on a timeout.
    WaitUntil(
        [&] {
            for (qsizetype i = from; i < messages.size(); ++i) {
                if (messages[i].value("type").toString() == type) {
                    found = int(i);
                    return true;
                }
            }
            return false;
        },
        milliseconds);
    return found;
}

SilentPort::SilentPort()
{
    // connections are taken and left unread
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
}

DatabaseRelay::DatabaseRelay()
{
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    const quint16 target = quint16(qEnvironmentVariableIntValue("ROOMPLAYER_TEST_DB_PORT"));
    QObject::connect(&server_, &QTcpServer::newConnection, [this, target] {
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            // The database socket is a child of the client's socket and is deleted with it, so the
            // list needs to hold the client side only.
            auto* database = new QTcpSocket(client);
            sockets_ << client;
            QObject::connect(client, &QTcpSocket::readyRead,
                             [client, database] { database->write(client->readAll()); });
            QObject::connect(database, &QTcpSocket::readyRead,
                             [client, database] { client->write(database->readAll()); });
            QObject::connect(database, &QTcpSocket::disconnected, client,
                             &QTcpSocket::disconnectFromHost);
            // Bytes the client sends while this connect is still under way wait in the socket's
            // write buffer.
            database->connectToHost(QHostAddress::LocalHost, target);
        }
    });
}

QString DatabaseRelay::Host() const
{
    return QStringLiteral("127.0.0.1;Port=%1").arg(server_.serverPort());
}

void DatabaseRelay::Cut()
{
    // Listening stops first, so that a client whose session is dropped below cannot connect again.
    server_.close();
    for (QTcpSocket* socket : std::as_const(sockets_)) {
        socket->abort();
        socket->deleteLater();
    }
    sockets_.clear();
}

// The player is built from the path of drives, so drives must stay declared before player in the
// class.
ApiRoomPlayer::ApiRoomPlayer(int id, const QString& name, bool active)
    : player(drives.path())
{
    MakeKaraokeVideo(drives.path() + QStringLiteral("/C/TEST/three.mkv"), 3.0);
    Tfplayer& window = *player.window;
    window.Sys_idroom->setValue(id);
    window.Sys_Room->setText(name);
    window.Sys_Status->setCurrentIndex(active ? 1 : 0);
    window.Shared = {QStringLiteral("C")};
    window.FrezeON();
    window.show();
    // Port() reads this field back, so it has to be set before the room connects and stay
    // unchanged afterwards.
    window.Sys_Port->setValue(ClosedLoopbackPort());
    window.KonekPortOrPipe();
}

quint16 ApiRoomPlayer::Port() const
{
    return quint16(player.window->Sys_Port->value());
}

bool ApiRoomPlayer::Active() const
{
    return player.window->Sys_Status->currentIndex() == 1;
}

QString ApiRoomPlayer::Ask(const QString& command)
{
    // the room serves its controllers on this thread, so the exchange runs on another one
    ControllerClient client(CommandKey(), 5000);
    auto answer = std::async(std::launch::async, [&]() -> QString {
        // A failure becomes the answer's text, so the test's comparison fails and a wait can
        // simply ask again.
        try {
            client.Connect(QStringLiteral("127.0.0.1"), Port());
            return client.Command(command);
        } catch (const std::exception& failure) {
            return QStringLiteral("failed: ") + QString::fromUtf8(failure.what());
        }
    });
    // Waiting this way leaves the thread free to serve the room. The worker uses client by
    // reference, and get() returns only when it is done with it.
    WaitUntil(
        [&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return answer.get();
}

QString ControllerDatabasePassword()
{
    QFile file(qEnvironmentVariable("ROOMWEB_TEST_DB_PASSWORD_FILE"));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "the controllers' password file is not readable: run the tests "
                         "through scripts/test";
    return QString::fromUtf8(file.readLine()).trimmed();
}

WebSettings ApiSettings(const QString& commandKey, const QList<int>& roomHosts,
                        const QString& cashierPassword, const QString& actionLog,
                        const QString& databaseHost)
{
    WebSettings settings;
    settings.listen = QStringLiteral("127.0.0.1");
    settings.port = 0;
    settings.databaseHost = databaseHost.isEmpty() ? TestServerHost() : databaseHost;
    settings.catalogue = TestCatalogueName();
    settings.databaseUser = qEnvironmentVariable("ROOMWEB_TEST_DB_USER");
    settings.databasePassword = ControllerDatabasePassword();
    settings.commandKey = commandKey;
    // only the rooms named here are reached, and only on loopback
    settings.hostFrom = RoomHostSource::Setting;
    for (const int id : roomHosts)
        settings.roomHosts.insert(id, QStringLiteral("127.0.0.1"));
    settings.viewedPollMs = kMinViewedPollMs;
    settings.boardPollMs = kMinBoardPollMs;
    // The service is given a hash; the plain password is sent only by the tests that log in.
    settings.cashiers.insert(QStringLiteral("kasir1"), HashPassword(cashierPassword));
    settings.actionLog = actionLog;
    return settings;
}
