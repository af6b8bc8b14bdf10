#pragma once

#include <QString>
#include <stdexcept>

// Failures travel as exceptions and are caught at the level of one step or one event handler.
// The message is kept as UTF-8 in what(), so any std::exception can be reported the same way.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The text a handler reports for a caught failure.
inline QString FailureMessage(const std::exception& failure)
{
    return QString::fromUtf8(failure.what());
}
