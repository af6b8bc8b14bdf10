#pragma once

class QTimer;

// The window's timers follow two rules that a plain QTimer does not: switching on a timer that
// already runs leaves its phase alone (start() would restart the count), and a timer whose
// interval is 0 never fires (a running QTimer with interval 0 fires on every pass of the event
// loop, which would keep a core busy).

// Switches the timer on unless it already runs or its interval is 0.
void EnableTimer(QTimer* timer);

// Sets the interval; an interval of 0 or less switches the timer off for good.
void SetTimerInterval(QTimer* timer, int intervalMs);
