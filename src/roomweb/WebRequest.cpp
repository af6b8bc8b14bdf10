/*
 * Copies the parts of a Qt request that handlers need into a plain value, and picks a cookie or
 * the guest's token out of the copied headers when asked.
 */
#include "roomweb/WebRequest.h"

WebRequest WebRequest::From(const QHttpServerRequest& request, bool secure)
{
    WebRequest web;
    web.method = request.method();
    web.path = request.url().path();
    // forms and URLSearchParams write a blank as '+', and a '+' itself as "%2B"
    QString query = request.url().query(QUrl::FullyEncoded);
    // Replaced while still encoded, so that "a+b%2Bc" decodes to "a b+c".
    web.query = QUrlQuery(query.replace(u'+', QStringLiteral("%20")));
    web.body = request.body();
    web.authorization = request.value("authorization");
    web.cookies = request.value("cookie");
    web.token = request.value("x-roomweb-token");
    QHostAddress address = request.remoteAddress();
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    // An IPv4 peer may show up as an IPv6-mapped address; it gets its plain IPv4 text, the same on
    // either kind of socket.
    if (mapped)
        address = QHostAddress(ipv4);
    web.address = address.toString();
    web.secure = secure;
    return web;
}

QByteArray WebRequest::CookieOf(const QByteArray& cookieHeader, const QByteArray& name)
{
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray item = part.trimmed();
        const qsizetype equals = item.indexOf('=');
        // Skips items without '=' or without a name; the first match wins, and further '=' signs
        // stay in the value.
        if (equals > 0 && item.left(equals) == name)
            return item.mid(equals + 1);
    }
    return QByteArray();
}

QString WebRequest::GuestToken() const
{
    static const QByteArray scheme = "Guest ";
    if (!authorization.startsWith(scheme))
        return QString();
    return QString::fromLatin1(authorization.mid(scheme.size()).trimmed());
}
