#include "platform/DbConnectionString.h"

#include <QHash>

namespace {

QHash<QString, QString> SplitPairs(const QString& text) {
    QHash<QString, QString> pairs;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        if (equals < 0)
            break;
        const QString key = text.mid(at, equals - at).trimmed().toLower();
        qsizetype end;
        QString value;
        if (equals + 1 < text.size() && text.at(equals + 1) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), equals + 2);
            end = close < 0 ? text.size() : close + 1;
            value = text.mid(equals + 2, (close < 0 ? text.size() : close) - equals - 2);
            end = text.indexOf(QLatin1Char(';'), end);
        } else {
            end = text.indexOf(QLatin1Char(';'), equals + 1);
            value = text.mid(equals + 1, (end < 0 ? text.size() : end) - equals - 1);
        }
        if (!key.isEmpty() && !pairs.contains(key))
            pairs.insert(key, value);
        if (end < 0)
            break;
        at = end + 1;
    }
    return pairs;
}

} // namespace

DbConnectionParameters ParseConnectionString(const QString& text) {
    const QHash<QString, QString> pairs = SplitPairs(text);
    const auto first = [&pairs](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            if (pairs.contains(QLatin1String(key)))
                return pairs.value(QLatin1String(key));
        return QString();
    };

    DbConnectionParameters parameters;
    parameters.driver = first({"driver"});
    parameters.server = first({"server"}).trimmed();
    parameters.database = first({"database", "db"});
    parameters.user = first({"user", "uid"});
    parameters.password = first({"password", "pwd"});
    parameters.option = first({"option"});
    bool ok = false;
    const unsigned port = first({"port"}).trimmed().toUInt(&ok);
    if (ok && port > 0 && port < 65536)
        parameters.port = port;
    return parameters;
}
