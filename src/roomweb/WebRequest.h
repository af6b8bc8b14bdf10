#pragma once

#include <QByteArray>
#include <QHttpServerRequest>
#include <QString>
#include <QUrlQuery>

// The cookie that holds a cashier's session.
inline constexpr char kSessionCookie[] = "roomweb_session";

// What a handler reads of one HTTP request, copied out of it, so that a handler that answers
// later (after the database or a room) holds nothing of the server's own.
struct WebRequest {
    QHttpServerRequest::Method method = QHttpServerRequest::Method::Unknown;
    QString path;
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization;
    QByteArray cookies;
    QByteArray token; // X-Roomweb-Token
    QString address;  // the peer's
    bool secure = false;

    static WebRequest From(const QHttpServerRequest& request, bool secure);
    // The value of one cookie of the Cookie header; empty when it is not there.
    QByteArray Cookie(const QByteArray& name) const { return CookieOf(cookies, name); }
    static QByteArray CookieOf(const QByteArray& cookieHeader, const QByteArray& name);
    // The guest's token of "Authorization: Guest <token>".
    QString GuestToken() const;
};
