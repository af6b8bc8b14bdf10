#pragma once

#include "support/TestController.h"
#include "support/TestPlayer.h"

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <functional>

// What the controllers met while the room was put to a test.
struct ControllersMet {
    qint64 slowest = 0; // the slowest answer, in ms
    int answered = 0;   // the answers as the commands give them
};

// A guest's volume ("27#40") and vocal ("7#") commands, sent every 400 ms until `done`, with the
// window thread kept working in between.
inline ControllersMet SendVolumeAndVocalUntil(TestController& controller,
                                              const std::function<bool()>& done)
{
    ControllersMet met;
    while (!done()) {
        for (const char* command : {"27#40", "7#"}) {
            QElapsedTimer clock;
            clock.start();
            const QString answer = controller.Send(QLatin1String(command));
            met.slowest = std::max(met.slowest, clock.elapsed());
            met.answered +=
                answer == (command[0] == '2' ? QStringLiteral("9#40") : QStringLiteral("99#"));
        }
        WaitUntil([] { return false; }, 400);
    }
    return met;
}
