/*
 * Treats an interval of 0 as off, where a plain QTimer would fire on every event loop pass.
 */
#include "platform/TimerControl.h"

#include <QTimer>

void EnableTimer(QTimer* timer)
{
    if (timer->isActive() || timer->interval() <= 0)
        return;
    timer->start();
}

void SetTimerInterval(QTimer* timer, int intervalMs)
{
    if (intervalMs <= 0) {
        timer->stop();
        timer->setInterval(0);
        return;
    }
    timer->setInterval(intervalMs);
}
