#include "platform/TerminationSignals.h"

#include "platform/DbWaits.h"
#include "platform/WindowThread.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void WriteToPipe(int)
{
    // Threads waiting for the window thread give up at once, and so does a database call that
    // waits for a server that does not answer, so the close request is served as soon as the
    // window thread finishes what it is doing.
    SetWindowThreadClosing(true);
    ProgramEndCancellation().Give();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

} // namespace

void OnTerminationSignal(std::function<void()> handler)
{
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    ProgramEndCancellation(); // made here, never first in the signal handler
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(handler)] {
                         char drained[16];
                         while (read(signalPipe[0], drained, sizeof drained) > 0) {
                         }
                         handler();
                     });

    struct sigaction action = {};
    action.sa_handler = WriteToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
