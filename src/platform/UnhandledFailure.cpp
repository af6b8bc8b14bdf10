/*
 * Both overloads end in the same message box; an exception's text is read as UTF-8.
 */
#include "platform/UnhandledFailure.h"

#include "platform/MessageBoxes.h"

void ReportUnhandledFailure(const std::exception& failure)
{
    ReportUnhandledFailure(QString::fromUtf8(failure.what()));
}

void ReportUnhandledFailure(const QString& message)
{
    ShowMessage(message);
}
