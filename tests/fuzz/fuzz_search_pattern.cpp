// The search pattern of a guest's search text (the commands' title and artist texts): no
// backslash of the guest's survives, every "%" of the guest's is escaped, every blank becomes the
// wildcard, and the pattern reaches the search procedure as exactly one quoted text.
#include "FuzzSupport.h"

#include "catalogue/SearchPattern.h"
#include "data/CallText.h"
#include "platform/ProcedureCall.h"

namespace {

// Undoes the pattern as far as it can be undone: "\%" is the guest's "%", a lone "%" a blank.
QString Unpatterned(const QString& pattern)
{
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\')) {
            FUZZ_CHECK(i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('%'));
            text.append(QLatin1Char('%'));
            ++i;
        } else {
            text.append(c == QLatin1Char('%') ? QLatin1Char(' ') : c);
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString keyword = InputUtf16Units(data, size);
    const QString pattern = SearchPattern(keyword);
    FUZZ_CHECK(!pattern.contains(QLatin1Char(' ')));
    QString withoutBackslashes = keyword;
    withoutBackslashes.remove(QLatin1Char('\\'));
    FUZZ_CHECK(Unpatterned(pattern) == withoutBackslashes);

    const ProcedureCall call =
        ParseProcedureCall(CallText::CariJudulArtis(0, 1, 2, 3, pattern, pattern));
    FUZZ_CHECK(call.arguments.size() == 8);
    FUZZ_CHECK(std::get<QString>(call.arguments[4]) == pattern);
    FUZZ_CHECK(std::get<QString>(call.arguments[5]) == pattern);
    return 0;
}
