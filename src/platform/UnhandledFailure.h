#pragma once

#include <QString>
#include <exception>
#include <functional>

// The application's general error handling: a failure that no step or handler catches is shown
// to the user in a message box with its message. Tests replace the box with a recorder.
void ReportUnhandledFailure(const std::exception& failure);
void ReportUnhandledFailure(const QString& message);

using UnhandledFailureSink = std::function<void(const QString& message)>;
// Replaces the message box; an empty sink restores it. Returns the previous sink.
UnhandledFailureSink SetUnhandledFailureSink(UnhandledFailureSink sink);
