#pragma once

#include <functional>

// Turns SIGTERM and SIGINT into a call on the window thread (the signal handler only writes to
// a pipe). Call once, after the application object exists.
void OnTerminationSignal(std::function<void()> handler);
