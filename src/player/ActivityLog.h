#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

// The activity log of the player window: an ordered list of lines that only grows while the
// window lives. Safe from any thread: each call adds one whole line, in completion order.
class ActivityLog {
public:
    explicit ActivityLog(const QString& firstLine);

    // Appends "*hh:mm:ss =>" + message, with the local time of the call.
    void AddLog(const QString& message);
    // Appends a line as it is (the request frame logs commands and answers bare).
    void AppendLine(const QString& line);

    // Runs one guarded step: a failure it raises becomes the line context + the failure's
    // message (the context text ends in a blank), and the caller goes on. True when the step
    // ended without a failure.
    bool LoggedStep(const QString& context, const std::function<void()>& step);

    QStringList Lines() const;
    bool IsEmpty() const;
    void Clear();

private:
    mutable std::mutex lock_;
    QStringList lines_;
};
