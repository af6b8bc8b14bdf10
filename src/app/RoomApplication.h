#pragma once

#include <QApplication>

// The application object: a failure that escapes an event handler goes to the general error
// handling (a message box with its message) instead of ending the program.
class RoomApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};
