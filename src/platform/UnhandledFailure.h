#pragma once

#include <QString>
#include <exception>

// The application's general error handling: a failure that no step or handler catches is shown
// to the user in a message box with its message.
void ReportUnhandledFailure(const std::exception& failure);
void ReportUnhandledFailure(const QString& message);
