#include "shared/PeerText.h"

#include <QChar>

namespace {

// Characters that can break or reorder a line where it is read.
bool BreaksTheLine(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

void AppendEscaped(QString& out, char32_t c)
{
    switch (c) {
    case '\r':
        out += QLatin1String("\\r");
        return;
    case '\n':
        out += QLatin1String("\\n");
        return;
    case '\t':
        out += QLatin1String("\\t");
        return;
    default:
        break;
    }
    if (c <= 0xFF)
        out += QLatin1String("\\x") +
               QStringLiteral("%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    else
        out += QStringLiteral("\\u{%1}").arg(QString::number(uint(c), 16).toUpper());
}

// The text with the characters that break a line escaped, and backslashes too when asked.
QString Escaped(const QString& text, bool escapeBackslash)
{
    QString out;
    qsizetype copiedTo = 0; // plain runs are copied whole
    for (qsizetype i = 0; i < text.size();) {
        const QChar unit = text[i];
        char32_t c = unit.unicode();
        qsizetype width = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text[i + 1]);
            width = 2;
        }
        const bool backslash = escapeBackslash && c == '\\';
        if (backslash || BreaksTheLine(c)) {
            if (out.isNull())
                out.reserve(text.size() + 16);
            out += QStringView(text).mid(copiedTo, i - copiedTo);
            if (backslash)
                out += QLatin1String("\\\\");
            else
                AppendEscaped(out, c);
            copiedTo = i + width;
        }
        i += width;
    }
    if (copiedTo == 0)
        return text;
    out += QStringView(text).mid(copiedTo);
    return out;
}

} // namespace

QString PeerText(const QString& text)
{
    if (text.size() <= kPeerTextShownChars)
        return Escaped(text, true);
    // The cut never splits a surrogate pair.
    qsizetype shown = kPeerTextShownChars;
    if (text[shown - 1].isHighSurrogate() && text[shown].isLowSurrogate())
        --shown;
    return Escaped(text.left(shown), true) +
           QStringLiteral("\u2026 (%1 characters)").arg(text.size());
}

QString PeerLine(const QString& text)
{
    const QString written = PeerText(text);
    if (written.startsWith(QLatin1Char('*')))
        return QLatin1String("\\x2A") + written.mid(1);
    return written;
}

QString OneLine(const QString& text)
{
    return Escaped(text, false);
}
