#pragma once

// What the benchmark programs share before they measure.
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
// Every bench that builds the window calls ApplyPlayerProcessSettings first in its main, as the
// player program does, so that what it measures in its own process is what a room runs.
#include "platform/ProcessLimits.h"
#include "player/Tfplayer.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>

// The offscreen platform, unless the caller chose one (a display to draw on).
inline void UseOffscreenUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The window thread's own event loop for a while. A loop of processEvents with a time limit
// would spin instead (that overload never waits for events), and its spinning would be counted
// as the player's processor time and take a core from mpv's threads.
inline void RunEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window thread's own event loop until the condition holds, looked at every 20 ms; false
// when it did not hold within milliseconds.
inline bool RunEventsUntil(const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; !condition(); waited += 20) {
        if (waited >= milliseconds)
            return false;
        RunEventsFor(20);
    }
    return true;
}

// The player window of a program folder as it is measured: no message box waits for an answer,
// and the preparation step is held back, so that only the measured steps run.
struct ProgramWindow {
    explicit ProgramWindow(const QString& folder)
        : module(folder)
        , window(module)
    {
        window.TimerPreparation->stop();
    }

    struct NoWaitingMessageBoxes {
        NoWaitingMessageBoxes()
        {
            SetMessageBoxAnswerer([](MessageBoxKind, const QString&) { return false; });
        }
    } noWaitingMessageBoxes; // first: before the module and the window exist
    Tfmodule module;
    Tfplayer window;
};
