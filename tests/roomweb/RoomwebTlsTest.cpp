// roomweb with a certificate: the pages and the API over HTTPS only, the session cookie marked
// Secure, and a key that is no key refused at start-up with the file's name.
#include "RoomwebApiHarness.h"
#include "shared/Failure.h"
#include "support/TestDatabase.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A certificate for 127.0.0.1 and its key, made by openssl in the test's folder.
bool MakeCertificate(const QString& folder)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   folder + "/key.pem", "-out", folder + "/cert.pem"});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

struct HttpsAnswer {
    int status = 0;
    QByteArray cookie;
    QString error;
};

// One request over HTTPS that trusts exactly the test's certificate.
HttpsAnswer Https(const QString& folder, quint16 port, const QByteArray& verb, const QString& path,
                  const QByteArray& body = QByteArray())
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path)));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(folder + "/cert.pem"));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpsAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.cookie = reply->rawHeader("Set-Cookie");
    answer.error = reply->errorString();
    reply->deleteLater();
    return answer;
}

class RoomwebTlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(MakeCertificate(folder.path())) << "openssl could not make a certificate";
        settings = ApiSettings(QStringLiteral("ZvRoomCtl2026"), {}, QStringLiteral("kasir-tls"),
                               folder.filePath(QStringLiteral("actions.log")));
        settings.certificateFile = folder.filePath(QStringLiteral("cert.pem"));
        settings.keyFile = folder.filePath(QStringLiteral("key.pem"));
    }

    QTemporaryDir folder;
    WebSettings settings;
};

TEST_F(RoomwebTlsTest, ServesOverHttpsOnlyWithASecureSessionCookie)
{
    RoomwebService service(settings);

    const HttpsAnswer page = Https(folder.path(), service.Port(), "GET", QStringLiteral("/"));
    EXPECT_EQ(page.status, 200) << page.error.toStdString();

    const HttpsAnswer login =
        Https(folder.path(), service.Port(), "POST", QStringLiteral("/api/console/login"),
              R"({"account":"kasir1","password":"kasir-tls"})");
    EXPECT_EQ(login.status, 200) << login.error.toStdString();
    EXPECT_TRUE(login.cookie.contains("; Secure")) << login.cookie.toStdString();
    EXPECT_TRUE(login.cookie.contains("HttpOnly")) << login.cookie.toStdString();

    // the same port in the clear: the TLS handshake expects a hello, so no page comes back
    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), service.Port());
    ASSERT_TRUE(plain.waitForConnected(3000));
    plain.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    plain.waitForReadyRead(1500);
    EXPECT_FALSE(plain.readAll().startsWith("HTTP/1.1 200"));
}

TEST_F(RoomwebTlsTest, AKeyThatIsNoKeyIsRefusedAtStartUp)
{
    QFile key(settings.keyFile);
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    key.close();
    try {
        RoomwebService service(settings);
        FAIL() << "roomweb started with a key that is no key";
    } catch (const Failure& failure) {
        EXPECT_TRUE(QString::fromUtf8(failure.what()).contains(settings.keyFile)) << failure.what();
    }
}

} // namespace
