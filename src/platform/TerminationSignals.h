#pragma once

#include <functional>

// Turns SIGTERM and SIGINT into a call on the window thread (the signal handler only writes to
// a pipe). The signal also ends the program's database calls at once (ProgramEndCancellation)
// and makes threads waiting for the window thread give up. Call once, after the application
// object exists.
void OnTerminationSignal(std::function<void()> handler);
