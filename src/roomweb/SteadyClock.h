#pragma once

#include <QtGlobal>

// Milliseconds of the steady clock: for bounds and lock-outs, which must not move when the
// machine's clock is set.
qint64 SteadyMs();
