#pragma once

#include "support/QtPrinters.h"
#include "wire/ControllerClient.h"

#include <QString>

// A controller on loopback that sends one command at a time from another thread while this one
// keeps the window thread working, as a room serves its controllers. A failure of the exchange
// (a closed connection, a time-out) is given back as "failed: " + its message.
class TestController {
public:
    TestController(const QString& keyText, int port);
    QString Send(const QString& command);

private:
    ControllerClient client_;
    int port_;
};
