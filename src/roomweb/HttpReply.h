#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

// One answer to one HTTP request, which may be given later (after a database call or a room's
// answer). A browser that closed its connection meanwhile gets nothing, and nothing is written
// to a socket that is gone. Every answer carries the headers that keep a page and its data to
// itself: no sniffing, no framing, no referrer (a guest's address holds the pairing code), and
// the content security policy of the pages.
class HttpReply {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpReply(QHttpServerResponder&& responder, QTcpSocket* socket);

    void Json(int status, const QJsonObject& body, const Headers& extra = {});
    // {"error": code, "message": message}
    void Error(int status, const QString& code, const QString& message, const Headers& extra = {});
    void Content(int status, const QByteArray& body, const QByteArray& mimeType,
                 const Headers& extra = {});

    bool Sent() const { return sent_; }

private:
    QHttpServerResponder responder_;
    QPointer<QTcpSocket> socket_;
    bool sent_ = false;
};

using Reply = std::shared_ptr<HttpReply>;
