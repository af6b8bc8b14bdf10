// The database connection string: the reader takes any text, and the string the program builds
// from setting.ini's ServerLaguHost (placed unchanged, so "host;Port=NNNN" picks a port) must
// still name the catalogue database and a port within range.
#include "FuzzSupport.h"

#include "platform/DbConnectionString.h"

namespace {

void CheckParameters(const DbConnectionParameters& parameters)
{
    FUZZ_CHECK(parameters.port >= 1 && parameters.port <= 65535);
    FUZZ_CHECK(parameters.server == parameters.server.trimmed());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = InputUtf8(data, size);
    CheckParameters(ParseConnectionString(text));

    const DbConnectionParameters built = ParseConnectionString(
        QStringLiteral("Driver={MySQL ODBC 5.1 Driver};Server=") + text +
        QStringLiteral(";Database=karaoke;User=player;Password=secret;Option=3;"));
    CheckParameters(built);
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('{'))) {
        FUZZ_CHECK(built.server == text.trimmed());
        FUZZ_CHECK(built.database == QLatin1String("karaoke"));
        FUZZ_CHECK(built.password == QLatin1String("secret"));
    }
    return 0;
}
