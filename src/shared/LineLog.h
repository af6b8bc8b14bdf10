#pragma once

#include <QString>

// A log that takes whole lines from any thread, each added in one piece and kept one line (a
// line break or control character in a message is written escaped).
class LineLog {
public:
    virtual ~LineLog() = default;

    // Appends "*hh:mm:ss =>" + message, with the local time of the call.
    virtual void AddLog(const QString& message) = 0;
    // Appends a line as it is.
    virtual void AppendLine(const QString& line) = 0;
};
