/*
 * Wraps Qt's event delivery: after a failure is reported the event counts as not handled and the
 * loop goes on.
 */
#include "app/RoomApplication.h"

#include "platform/UnhandledFailure.h"

bool RoomApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ReportUnhandledFailure(failure);
    } catch (...) {
        ReportUnhandledFailure(QStringLiteral("Unknown failure"));
    }
    return false;
}
