// setting.ini and dsp.ini as an installer may leave them: the bytes are written to a file and
// read by the reader, then every setting of the program is asked for as text and as integer.
// Each line of the text also goes through the integer rule on its own.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <limits>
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

void CheckIntegerRule(const QString& text)
{
    const int low = ParseProfileInteger(text, std::numeric_limits<int>::min());
    const int high = ParseProfileInteger(text, std::numeric_limits<int>::max());
    // A text either converts, whatever the fallback, or gives the fallback.
    FUZZ_CHECK(low == high ||
               (low == std::numeric_limits<int>::min() && high == std::numeric_limits<int>::max()));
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
        FUZZ_CHECK(ini.ReadInteger(section, key, 7) == ParseProfileInteger(text, 7));
        CheckIntegerRule(text);
    }
    for (const QString& line : InputUtf8(data, size).split(QLatin1Char('\n')))
        CheckIntegerRule(line);
    return 0;
}
