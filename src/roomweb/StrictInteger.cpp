/*
 * Adds the digits up in 64 bits and checks the 32-bit range only at the end, with the sign
 * applied, so "-2147483648" is accepted and "2147483648" is not.
 */
#include "roomweb/StrictInteger.h"

#include <limits>

std::optional<int> StrictInteger(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.mid(1) : text;
    // Ten digits cannot overflow qint64. Leading zeros count too, so eleven digits are refused
    // whatever their value.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        value = value * 10 + (digit.unicode() - u'0');
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}
