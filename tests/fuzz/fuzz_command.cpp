// A controller's command as the room takes it apart: the ID text split at "#" and each piece
// converted the way the commands convert their arguments. The pieces must hold no "#" and join
// back to the command, and both conversions must agree with this target's own, made digit by
// digit from the rule the commands document.
#include "FuzzSupport.h"

#include "remote/CommandArguments.h"
#include "shared/Failure.h"
#include "shared/ParseDelimited.h"

#include <limits>
#include <optional>
#include <string>

namespace {

bool IsAsciiBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The argument rule: ASCII blanks around it are ignored; then an optional sign and at least one
// decimal digit, and nothing else, within 32 bits signed.
std::optional<int> ReferenceDecimal(const QString& piece)
{
    const std::u16string chars = piece.toStdU16String();
    size_t begin = 0;
    size_t end = chars.size();
    while (begin < end && IsAsciiBlank(chars[begin]))
        ++begin;
    while (end > begin && IsAsciiBlank(chars[end - 1]))
        --end;
    const bool negative = begin < end && chars[begin] == u'-';
    if (begin < end && (chars[begin] == u'-' || chars[begin] == u'+'))
        ++begin;
    if (begin == end)
        return std::nullopt;
    long long magnitude = 0;
    for (size_t at = begin; at < end; ++at) {
        if (chars[at] < u'0' || chars[at] > u'9')
            return std::nullopt;
        magnitude = std::min(magnitude * 10 + (chars[at] - u'0'), 1LL << 32);
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

void CheckArgument(const QString& piece)
{
    const std::optional<int> expected = ReferenceDecimal(piece);
    FUZZ_CHECK(DecimalInteger(piece) == expected);
    try {
        const int argument = IntegerArgument(piece);
        FUZZ_CHECK(expected && argument == *expected);
    } catch (const Failure& failure) {
        FUZZ_CHECK(!expected);
        // A failure's message travels as a C string in UTF-8: exact for text without a NUL.
        if (!piece.contains(QChar::Null) && QStringView(piece).isValidUtf16())
            FUZZ_CHECK(FailureMessage(failure) ==
                       QStringLiteral("'%1' is not a valid integer value").arg(piece));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString command = InputUtf16Units(data, size);
    const QStringList parts = ParseDelimited(command, QStringLiteral("#"));
    FUZZ_CHECK(parts.size() == command.count(QLatin1Char('#')) + 1);
    for (const QString& part : parts) {
        FUZZ_CHECK(!part.contains(QLatin1Char('#')));
        CheckArgument(part);
    }
    FUZZ_CHECK(parts.join(QLatin1Char('#')) == command);
    return 0;
}
