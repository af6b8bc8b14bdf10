#include "remote/CommandArguments.h"

#include "shared/Failure.h"

std::optional<int> DecimalInteger(const QString& text)
{
    // The conversion stops at a NUL character: "5\0x" must not pass as 5.
    if (text.contains(QChar::Null))
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

int IntegerArgument(const QString& text)
{
    const std::optional<int> value = DecimalInteger(text);
    if (!value)
        throw Failure(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return *value;
}
