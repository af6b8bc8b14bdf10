/*
 * Splits a "Key=Value;" connection string into a lower-case lookup table, picks the known
 * parameters out of it, and builds such strings from their parts. SplitPairs does the cutting and
 * decides what a value may hold; ParseConnectionString only chooses among the pairs it finds.
 * Composing and bracing must keep to the syntax SplitPairs reads, so a change to one side needs
 * the other checked.
 */
#include "platform/DbConnectionString.h"

#include <QHash>

namespace {

// Keys are trimmed and lower-cased, values are kept exactly: " UID = x;junk;Pwd={a;b}" gives uid
// as " x" with its blank, skips "junk", and gives pwd as "a;b".
QHash<QString, QString> SplitPairs(const QString& text)
{
    QHash<QString, QString> pairs;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), at);
        if (equals < 0)
            break;
        if (semicolon >= 0 && semicolon < equals) { // a part without "=" is skipped
            at = semicolon + 1;
            continue;
        }
        const QString key = text.mid(at, equals - at).trimmed().toLower();
        qsizetype valueStart = equals + 1;
        qsizetype valueEnd;
        qsizetype end;
        // The brace counts only directly after '='. Without a closing brace the value runs to the
        // end of the text; anything between '}' and the next ';' is dropped.
        if (valueStart < text.size() && text.at(valueStart) == QLatin1Char('{')) {
            ++valueStart;
            const qsizetype close = text.indexOf(QLatin1Char('}'), valueStart);
            valueEnd = close < 0 ? text.size() : close;
            end = close < 0 ? -1 : text.indexOf(QLatin1Char(';'), close);
        } else {
            end = text.indexOf(QLatin1Char(';'), valueStart);
            valueEnd = end < 0 ? text.size() : end;
        }
        if (!key.isEmpty() && !pairs.contains(key))
            pairs.insert(key, text.mid(valueStart, valueEnd - valueStart));
        if (end < 0)
            break;
        at = end + 1;
    }
    return pairs;
}

} // namespace

DbConnectionParameters ParseConnectionString(const QString& text)
{
    const QHash<QString, QString> pairs = SplitPairs(text);
    // The order of the names given here decides, not their order in the text: "Uid=a;User=b"
    // yields "b". A key present with an empty value still wins over its alias.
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
    parameters.socket = first({"socket"});
    bool ok = false;
    const unsigned port = first({"port"}).trimmed().toUInt(&ok);
    // A missing port fails the conversion, so it keeps the default just as 0 or 70000 does.
    if (ok && port > 0 && port < 65536)
        parameters.port = port;
    return parameters;
}

QString ComposeConnectionString(const QString& host, const QString& database, const QString& user,
                                const QString& password)
{
    // The first occurrence of a key wins on reading, so pairs carried in the host take precedence
    // over the same keys added after it.
    return QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=") + host +
           QStringLiteral(";Database=") + database + QStringLiteral(";User=") + user +
           QStringLiteral(";Password=") + password + QStringLiteral(";Option=3;");
}

QString BracedConnectionValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    // Reading ends a braced value at the first '}', so "a;}b" cannot be written, while "a}b" needs
    // no braces and was returned above.
    if (value.contains(QLatin1Char('}')))
        return QString();
    return QLatin1Char('{') + value + QLatin1Char('}');
}
