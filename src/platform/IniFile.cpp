/*
 * Reads an INI profile into nested hashes, section to key to value, and answers lookups from them.
 * The constructor decodes the bytes and parses them line by line, storing section and key names in
 * lower case; every lookup lowers its arguments to match. Integers are stored as text and
 * converted by ParseProfileInteger at each read.
 */
#include "platform/IniFile.h"

#include "shared/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <limits>

namespace {

// Strips one matching pair of quotes. The size check keeps a lone quote character as it is, and
// blanks inside the quotes survive because the caller trims before this step.
QString Unquoted(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

// Editors on Windows save profiles as UTF-16 (either byte order) or UTF-8, each marked by its
// byte-order mark; a file without a mark is read as UTF-8. The mark itself is not text.
QString DecodeProfileText(const QByteArray& bytes)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    QStringDecoder decode(encoding); // drops a leading byte-order mark
    return decode(bytes);
}

IniFile::IniFile(const QString& path)
{
    QFile file(path);
    // A missing file is no error: the profile stays empty and reads give their fallbacks. A file
    // that exists but cannot be opened raises.
    if (!QFileInfo::exists(path))
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a partly read file
    // would pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));

    const QString text = DecodeProfileText(bytes);
    QHash<QString, QString>* current = nullptr;
    bool currentIsFirst = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // Without a closing bracket the rest of the line is the name: "[Main" and "[Main] x"
            // both give "main".
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toLower();
            // This must be asked before the next line, whose operator[] creates the section. When
            // a section is repeated, the lines of its later occurrences are skipped.
            currentIsFirst = !sections_.contains(name);
            current = &sections_[name];
            continue;
        }
        // The first '=' splits the line, so a value may itself contain '='.
        const int equals = line.indexOf(QLatin1Char('='));
        if (!current || !currentIsFirst || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        if (!current->contains(key))
            current->insert(key, Unquoted(line.mid(equals + 1).trimmed()));
    }
}

// The fallback stands in for an absent section or key only; a key written with nothing after '='
// reads as empty text.
QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& fallback) const
{
    const auto found = sections_.constFind(section.toLower());
    if (found == sections_.constEnd())
        return fallback;
    return found->value(key.toLower(), fallback);
}

bool IniFile::Names(const QString& section, const QString& key) const
{
    const auto found = sections_.constFind(section.toLower());
    return found != sections_.constEnd() && found->contains(key.toLower());
}

QStringList IniFile::Keys(const QString& section) const
{
    // The hash has no order of its own, so sorting makes the list repeatable. The keys come back
    // in lower case.
    QStringList keys = sections_.value(section.toLower()).keys();
    keys.sort();
    return keys;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int fallback) const
{
    // The empty default makes an absent key and an empty value alike: both have no digits and give
    // the fallback.
    return ParseProfileInteger(ReadString(section, key, QString()), fallback);
}

// Takes an optional sign, then an optional "0x" or "$", then digits to the very end: "-0x10" is
// -16, while "12a" and " 5" give the fallback.
int ParseProfileInteger(const QString& text, int fallback)
{
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.front() == QLatin1Char('-');
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.size() > 2 && digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    } else if (digits.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits.remove(0, 1);
    }
    const auto isDigitOfBase = [base](QChar c) {
        return c.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(c));
    };
    // Checking each character first keeps out what toULongLong would accept by itself, such as a
    // second sign or blanks.
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), isDigitOfBase))
        return fallback;

    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return fallback;
    // Hexadecimal texts may spell the full 32-bit pattern ("$FFFFFFFF" is -1).
    if (base == 16 && !negative && magnitude <= std::numeric_limits<quint32>::max())
        return static_cast<int>(static_cast<quint32>(magnitude));
    const qlonglong value =
        negative ? -static_cast<qlonglong>(magnitude) : static_cast<qlonglong>(magnitude);
    // The magnitude is tested first because a number beyond the signed 64-bit range would wrap in
    // the cast and could look small. "-2147483648" passes; "2147483648" and "$100000000" give the
    // fallback.
    if (magnitude > qulonglong(std::numeric_limits<qlonglong>::max()) ||
        value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}
