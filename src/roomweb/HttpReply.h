#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <memory>

// One answer to one HTTP request, which may be given later (after a database call or a room's
// answer). A browser that closed its connection meanwhile gets nothing, and nothing is written
// to a socket that is gone. Every answer carries the headers that keep a page and its data to
// itself: no sniffing, no framing, no referrer (a guest's address holds the pairing code), and
// the content security policy of the pages.
//
// An answer may be given on any thread: it is written on the thread of `home` (the server that
// owns the socket), and only the first answer counts. `home` gone, nothing is written.
class HttpReply : public std::enable_shared_from_this<HttpReply> {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpReply(QHttpServerResponder&& responder, QTcpSocket* socket, QObject* home);

    void Json(int status, const QJsonObject& body, const Headers& extra = {});
    // {"error": code, "message": message}
    void Error(int status, const QString& code, const QString& message, const Headers& extra = {});
    void Content(int status, const QByteArray& body, const QByteArray& mimeType,
                 const Headers& extra = {});

private:
    void Write(int status, const QByteArray& body, const QByteArray& mimeType,
               const Headers& extra);

    QHttpServerResponder responder_;
    QPointer<QTcpSocket> socket_;
    QPointer<QObject> home_;
    QThread* const homeThread_;
    std::atomic<bool> answered_ = false;
};

using Reply = std::shared_ptr<HttpReply>;
