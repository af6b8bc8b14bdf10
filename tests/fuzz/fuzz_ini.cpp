// setting.ini and dsp.ini as an installer may leave them: the bytes are written to a file and
// read by the reader, then every setting of the program is asked for as text and as integer.
// Each line of the text also goes through the integer rule on its own. Every integer is compared
// with a conversion of this target's own, made digit by digit from the rule as the settings
// describe it.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <limits>
#include <optional>
#include <unistd.h>

namespace {

struct Setting {
    const char* section;
    const char* key;
};

constexpr Setting kSettings[] = {
    {"PlayerKaraoke", "ServerLaguHost"},
    {"PlayerKaraoke", "DatabaseLagu"},
    {"PlayerKaraoke", "VolMaster"},
    {"PlayerKaraoke", "VolAwal"},
    {"PlayerKaraoke", "MonitorPerintah"},
    {"PlayerKaraoke", "IntervalPromo"},
    {"PlayerKaraoke", "DSPType"},
    {"Transaksi", "ServerTransaksi"},
    {"CommandServer", "MaxConnections"},
    {"Security", "CommandKey"},
    {"Linux", "DriveRoot"},
    {"DSP", "ComPort"},
    {"DEFAULT", "MIC"},
};

// One file for the whole run, in the temporary folder, removed at exit.
const QString& ScratchIni()
{
    static const QString path = [] {
        QByteArray name = QDir::temp().filePath(QStringLiteral("fuzz-ini-XXXXXX")).toLocal8Bit();
        const int fd = mkstemp(name.data());
        FUZZ_CHECK(fd >= 0);
        close(fd);
        static const QByteArray removeAtExit = name;
        std::atexit([] { unlink(removeAtExit.constData()); });
        return QString::fromLocal8Bit(name);
    }();
    return path;
}

// The value of an ASCII digit in base 16, or -1.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The integer rule: an optional sign, then "0x" or "0X" with at least one hexadecimal digit
// after it, or "$" and hexadecimal digits, or decimal digits, and nothing else. The value must
// fit 32 bits signed; without a sign, hexadecimal may also spell the bit pattern up to FFFFFFFF.
std::optional<int> ReferenceInteger(const QString& text)
{
    const std::u16string chars = text.toStdU16String();
    size_t at = 0;
    const bool negative = at < chars.size() && chars[at] == u'-';
    if (at < chars.size() && (chars[at] == u'-' || chars[at] == u'+'))
        ++at;
    int base = 10;
    if (chars.size() - at > 2 && chars[at] == u'0' && (chars[at + 1] | 0x20) == u'x') {
        base = 16;
        at += 2;
    } else if (at < chars.size() && chars[at] == u'$') {
        base = 16;
        at += 1;
    }
    if (at == chars.size())
        return std::nullopt;
    constexpr long long kPastEverything = 1LL << 33;
    long long magnitude = 0;
    for (; at < chars.size(); ++at) {
        const int digit = HexDigit(chars[at]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = std::min(magnitude * base + digit, kPastEverything);
    }
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFLL)
        return int(uint32_t(magnitude));
    const long long value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

void CheckIntegerRule(const QString& text)
{
    const std::optional<int> expected = ReferenceInteger(text);
    // A text that converts gives its value whatever the fallback; one that does not, the fallback.
    for (const int fallback : {std::numeric_limits<int>::min(), 7, std::numeric_limits<int>::max()})
        FUZZ_CHECK(ParseProfileInteger(text, fallback) == expected.value_or(fallback));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(ScratchIni());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const IniFile ini(ScratchIni());
    for (const Setting& setting : kSettings) {
        const QString section = QLatin1String(setting.section);
        const QString key = QLatin1String(setting.key);
        const QString text = ini.ReadString(section, key, QString());
        FUZZ_CHECK(ini.ReadString(section.toUpper(), key.toLower(), QString()) == text);
        FUZZ_CHECK(ini.ReadInteger(section, key, 7) == ReferenceInteger(text).value_or(7));
        CheckIntegerRule(text);
    }
    for (const QString& line : InputUtf8(data, size).split(QLatin1Char('\n')))
        CheckIntegerRule(line);
    return 0;
}
