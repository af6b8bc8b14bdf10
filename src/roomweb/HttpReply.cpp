/*
 * Writes one HTTP answer on the thread that owns the socket, whichever thread gives it. Error()
 * goes through Json() and Json() through Content(), which lets the first answer pass and brings it
 * to Write() on the right thread.
 */
#include "roomweb/HttpReply.h"

#include "shared/QueuedCall.h"

#include <QJsonDocument>

namespace {

const HttpReply::Headers& CommonHeaders()
{
    static const HttpReply::Headers headers = {
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'; "
         "base-uri 'none'; form-action 'self'"},
    };
    return headers;
}

} // namespace

// `home` must not be null, and must stay on its present thread, as that thread is remembered here.
HttpReply::HttpReply(QHttpServerResponder&& responder, QTcpSocket* socket, QObject* home)
    : responder_(std::move(responder))
    , socket_(socket)
    , home_(home)
    , homeThread_(home->thread())
{
}

void HttpReply::Json(int status, const QJsonObject& body, const Headers& extra)
{
    Headers headers = extra;
    headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    Content(status, QJsonDocument(body).toJson(QJsonDocument::Compact),
            "application/json; charset=utf-8", headers);
}

void HttpReply::Error(int status, const QString& code, const QString& message, const Headers& extra)
{
    Json(status, QJsonObject{{"error", code}, {"message", message}}, extra);
}

void HttpReply::Content(int status, const QByteArray& body, const QByteArray& mimeType,
                        const Headers& extra)
{
    // The exchange is atomic: of two threads answering at once, one sees false and goes on, the
    // other returns.
    if (answered_.exchange(true))
        return;
    if (QThread::currentThread() == homeThread_) {
        Write(status, body, mimeType, extra);
        return;
    }
    // The queued call holds a shared pointer to this reply, which keeps it alive until written;
    // the object must therefore be owned by a shared_ptr.
    if (QObject* home = home_.data())
        QueueCall(home, [self = shared_from_this(), status, body, mimeType, extra] {
            self->Write(status, body, mimeType, extra);
        });
}

void HttpReply::Write(int status, const QByteArray& body, const QByteArray& mimeType,
                      const Headers& extra)
{
    // Tested here, on the socket's own thread, because the browser may have left while the call
    // was queued.
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    responder_.writeStatusLine(QHttpServerResponder::StatusCode(status));
    for (const auto& [name, value] : CommonHeaders())
        responder_.writeHeader(name, value);
    for (const auto& [name, value] : extra)
        responder_.writeHeader(name, value);
    responder_.writeHeader("Content-Type", mimeType);
    responder_.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder_.writeBody(body);
    // at once, not at the event loop's next turn, which may serve other requests first
    socket_->flush();
}
