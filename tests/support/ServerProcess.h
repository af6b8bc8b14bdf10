#pragma once

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

// A server a test starts for itself ends with the test program, also when that program is ended
// without running its destructors (a sanitizer's report, a crash, a kill): the kernel then sends
// the server SIGTERM, and nothing is left running after the suite.
inline void EndWithTestProgram(QProcess& server)
{
    server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}
