/*
 * Writes the verdict lines of the checks and counts the problems among them. The public writers
 * compose the text and leave the output to Line, which flushes after each one.
 */
#include "check/CheckReport.h"

void CheckReport::Ok(const QString& subject, const QString& found)
{
    // Padded to seven characters, the width of PROBLEM and WARNING, so that the texts line up.
    Line("OK     ", found.isEmpty() ? subject : subject + QStringLiteral(": ") + found);
}

void CheckReport::Problem(const QString& subject, const QString& problem, const QString& fix)
{
    ++problems_;
    Line("PROBLEM", subject + QStringLiteral(": ") + problem + QStringLiteral(" -- fix: ") + fix);
}

void CheckReport::Warning(const QString& subject, const QString& warning, const QString& advice)
{
    Line("WARNING",
         subject + QStringLiteral(": ") + warning + QStringLiteral(" -- advice: ") + advice);
}

void CheckReport::Line(const char* verdict, const QString& text)
{
    // One line each, whatever the texts from the database or the settings hold.
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(out_, "%s %s\n", verdict, line.toLocal8Bit().constData());
    std::fflush(out_);
}
