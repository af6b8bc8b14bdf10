/*
 * Fills a room's channel and pairing code into an address pattern, and judges a pattern by parsing
 * it filled with sample values.
 */
#include "remote/PairingUrl.h"

#include <QUrl>

namespace {

const QString kChannel = QStringLiteral("{channel}");
const QString kCode = QStringLiteral("{code}");

QString Encoded(const QString& value)
{
    // Percent-encoded text is plain ASCII, so Latin-1 loses nothing: "a&b" gives "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString PairingUrlText(const QString& pattern, const QString& channel, const QString& code)
{
    // One pass from the left: a value is never searched again, whatever it holds.
    QString text;
    for (qsizetype at = 0; at < pattern.size();) {
        // Near the end mid() returns a shorter text, which fails to match, so no bounds check is
        // needed.
        if (pattern.mid(at, kChannel.size()) == kChannel) {
            text += Encoded(channel);
            at += kChannel.size();
        } else if (pattern.mid(at, kCode.size()) == kCode) {
            text += Encoded(code);
            at += kCode.size();
        } else {
            text += pattern[at++];
        }
    }
    return text;
}

PairingUrlFault CheckPairingUrlPattern(const QString& pattern)
{
    // Sample digits replace the placeholders, so a finished address is parsed, without their
    // braces.
    const QUrl url(PairingUrlText(pattern, QStringLiteral("0001"), QStringLiteral("000000")),
                   QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return PairingUrlFault::NotWebAddress;
    // A pattern with both faults has already been reported as NotWebAddress.
    if (!pattern.contains(kCode))
        return PairingUrlFault::NoCode;
    return PairingUrlFault::None;
}
