#pragma once

#include "support/TestController.h"
#include "support/TestPlayer.h"

#include <QTemporaryDir>
#include <memory>

// An active room 21 on the test server, its song 9003 on drive C, its command server on a free
// loopback port and a controller connected to it; its sound goes nowhere, or to the given audio
// output.
class RunningRoom {
public:
    explicit RunningRoom(const QString& audioOutput = QStringLiteral("null"));

    QString Send(const QString& command) { return controller->Send(command); }
    std::unique_ptr<TestController> NewController() const;
    // The room's server lines that report the error code.
    int ServerErrors(int code) const;

    QTemporaryDir drives;
    TestPlayer player;
    Tfmodule& module;
    Tfplayer& window;
    std::unique_ptr<TestController> controller;
};
