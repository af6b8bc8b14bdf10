#pragma once

#include <QString>
#include <cstdio>

// The preflight check's output: one line per checked thing, "OK" with what was found, or
// "PROBLEM" with what is wrong and, on the same line, how to fix it, or "WARNING" for what works
// but leaves the room open to harm, with what to do about it; a warning is not a problem.
class CheckReport {
public:
    explicit CheckReport(std::FILE* out = stdout)
        : out_(out)
    {
    }

    void Ok(const QString& subject, const QString& found = QString());
    void Problem(const QString& subject, const QString& problem, const QString& fix);
    void Warning(const QString& subject, const QString& warning, const QString& advice);

    bool AllOk() const { return problems_ == 0; }
    int Problems() const { return problems_; }

private:
    void Line(const char* verdict, const QString& text);

    std::FILE* out_;
    int problems_ = 0;
};
