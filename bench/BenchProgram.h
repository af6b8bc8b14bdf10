#pragma once

// What the benchmark programs share before they measure.
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "player/Tfplayer.h"

#include <QString>
#include <QTimer>
#include <QtGlobal>

// The offscreen platform, unless the caller chose one (a display to draw on).
inline void UseOffscreenUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
