/*
 * Reads a call text in one pass from left to right, with a single position, at_, that each reading
 * method moves past what it has taken. Read drives the grammar: the name, the bracketed arguments,
 * an optional semicolon, then the end of the text. The first mismatch throws, so a caller gets a
 * whole call or none. Spaces are not skipped between the parts: F(1, 2) is refused.
 */
#include "platform/ProcedureCall.h"

#include "shared/Failure.h"

namespace {

class CallTextReader {
public:
    explicit CallTextReader(const QString& text)
        : text_(text)
    {
    }

    ProcedureCall Read()
    {
        ProcedureCall call;
        call.name = ReadName();
        Expect(QLatin1Char('('));
        // The empty list is settled here because ReadArgument refuses an empty argument: F()
        // passes, F(1,) fails.
        if (!Accept(QLatin1Char(')'))) {
            do
                call.arguments.append(ReadArgument());
            while (Accept(QLatin1Char(',')));
            Expect(QLatin1Char(')'));
        }
        Accept(QLatin1Char(';'));
        if (at_ != text_.size())
            Fail();
        return call;
    }

private:
    QString ReadName()
    {
        const qsizetype start = at_;
        while (at_ < text_.size() && (IsAsciiLetter(text_[at_]) || text_[at_] == QLatin1Char('_') ||
                                      (at_ > start && text_[at_].isDigit())))
            ++at_;
        if (at_ == start)
            Fail();
        return text_.mid(start, at_ - start);
    }

    ProcedureCall::Argument ReadArgument()
    {
        if (Accept(QLatin1Char('\'')))
            return ReadQuotedRest();
        const qsizetype start = at_;
        Accept(QLatin1Char('-'));
        // Marks the place after the sign, so that a lone minus counts as no digits and fails,
        // while the returned text keeps its sign.
        const qsizetype digitsStart = at_;
        while (at_ < text_.size() && text_[at_] >= QLatin1Char('0') &&
               text_[at_] <= QLatin1Char('9'))
            ++at_;
        if (at_ == digitsStart)
            Fail();
        return ProcedureCall::Integer{text_.mid(start, at_ - start)};
    }

    QString ReadQuotedRest()
    {
        QString value;
        for (;;) {
            if (at_ >= text_.size())
                Fail();
            // A quote followed by another is one quote of the value, a quote alone ends it: 'A''B'
            // gives A'B.
            const QChar c = text_[at_++];
            if (c != QLatin1Char('\'')) {
                value.append(c);
            } else if (Accept(QLatin1Char('\''))) {
                value.append(c);
            } else {
                return value;
            }
        }
    }

    bool Accept(QChar c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void Expect(QChar c)
    {
        if (!Accept(c))
            Fail();
    }

    static bool IsAsciiLetter(QChar c)
    {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    }

    [[noreturn]] void Fail() const
    {
        throw Failure(QStringLiteral("Invalid procedure call: %1").arg(text_));
    }

    // Only a reference: the text must outlive the reader.
    const QString& text_;
    qsizetype at_ = 0;
};

} // namespace

ProcedureCall ParseProcedureCall(const QString& callText)
{
    return CallTextReader(callText).Read();
}
