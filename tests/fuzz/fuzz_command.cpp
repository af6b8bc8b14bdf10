// A controller's command as the room takes it apart: the ID text split at "#" and each piece
// converted the way the commands convert their arguments. The pieces must join back to the
// command, and a piece that converts must stand for exactly the number it gives.
#include "FuzzSupport.h"

#include "remote/CommandArguments.h"
#include "shared/Failure.h"
#include "shared/ParseDelimited.h"

namespace {

// The decimal text of a converted piece: blanks around it, a "+" and leading zeros dropped.
QString CanonicalDecimal(const QString& piece)
{
    QString text = piece.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    while (text.size() > 1 && text.front() == QLatin1Char('0'))
        text.remove(0, 1);
    return negative && text != QLatin1String("0") ? QLatin1Char('-') + text : text;
}

void CheckArgument(const QString& piece)
{
    const std::optional<int> value = DecimalInteger(piece);
    if (value)
        FUZZ_CHECK(QString::number(*value) == CanonicalDecimal(piece));
    bool refused = false;
    try {
        const int argument = IntegerArgument(piece);
        FUZZ_CHECK(value && argument == *value);
    } catch (const Failure&) {
        refused = true;
    }
    FUZZ_CHECK(refused == !value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString command = InputUtf16Units(data, size);
    const QStringList parts = ParseDelimited(command, QStringLiteral("#"));
    FUZZ_CHECK(!parts.isEmpty());
    FUZZ_CHECK(parts.join(QLatin1Char('#')) == command);
    for (const QString& part : parts)
        CheckArgument(part);
    return 0;
}
