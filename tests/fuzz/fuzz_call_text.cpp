// Call texts of the database layer. The input is read two ways:
//   as a call text of its own: what parses must rebuild, with quoted texts and decimal integers,
//   into a text that parses to the same call;
//   as argument texts (split at NUL bytes) that a caller quotes into a call: the procedure must
//   receive exactly those texts, whatever quotes or backslashes they hold.
#include "FuzzSupport.h"

#include "platform/ProcedureCall.h"
#include "shared/Failure.h"
#include "shared/Quote.h"

namespace {

QString Rebuilt(const ProcedureCall& call)
{
    QStringList arguments;
    for (const ProcedureCall::Argument& argument : call.arguments) {
        if (const auto* integer = std::get_if<ProcedureCall::Integer>(&argument))
            arguments.append(integer->digits);
        else
            arguments.append(Quoted(std::get<QString>(argument)));
    }
    return call.name + QLatin1Char('(') + arguments.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool SameCall(const ProcedureCall& a, const ProcedureCall& b)
{
    if (a.name != b.name || a.arguments.size() != b.arguments.size())
        return false;
    for (qsizetype i = 0; i < a.arguments.size(); ++i) {
        const auto* ai = std::get_if<ProcedureCall::Integer>(&a.arguments[i]);
        const auto* bi = std::get_if<ProcedureCall::Integer>(&b.arguments[i]);
        if (bool(ai) != bool(bi))
            return false;
        if (ai ? ai->digits != bi->digits
               : std::get<QString>(a.arguments[i]) != std::get<QString>(b.arguments[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = InputUtf8(data, size);
    try {
        const ProcedureCall call = ParseProcedureCall(text);
        FUZZ_CHECK(SameCall(ParseProcedureCall(Rebuilt(call)), call));
    } catch (const Failure&) {
    }

    const QStringList texts = text.split(QChar(0));
    QStringList quoted;
    for (const QString& argument : texts)
        quoted.append(Quoted(argument));
    const ProcedureCall call = ParseProcedureCall(
        QStringLiteral("CariJudulArtis(7,") + quoted.join(QLatin1Char(',')) + QStringLiteral(");"));
    FUZZ_CHECK(call.name == QLatin1String("CariJudulArtis"));
    FUZZ_CHECK(call.arguments.size() == texts.size() + 1);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString* received = std::get_if<QString>(&call.arguments[i + 1]);
        FUZZ_CHECK(received && *received == texts[i]);
    }
    return 0;
}
