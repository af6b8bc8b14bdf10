#include "remote/CommandArguments.h"

#include "shared/Failure.h"

std::optional<int> DecimalInteger(const QString& text)
{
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
