// Program entry: the kiosk guard, the data module, then the loading window, which leads the
// start-up to the player window; then the message loop until the program ends, and the guard off.
// The options --check, --version and --help print their answer instead and start no window.
#include "app/ProgramOptions.h"
#include "app/RoomApplication.h"
#include "app/Tfloading.h"
#include "check/Preflight.h"
#include "data/Tfmodule.h"
#include "platform/KioskGuard.h"
#include "platform/ProcessLimits.h"
#include "platform/TerminationSignals.h"
#include "player/Tfplayer.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// The answers of the options that start no window; -1 when the player is to run.
int AnswerOptions(int argc, char* argv[])
{
    const ProgramOptions options = ParseProgramOptions(argc, argv);
    switch (options.mode) {
    case ProgramOptions::Mode::Player:
        return -1;
    case ProgramOptions::Mode::Help:
        std::fputs(ProgramHelpText().toLocal8Bit().constData(), stdout);
        return ExitStatus::Ok;
    case ProgramOptions::Mode::Version:
        std::printf("roomplayer %s\n", ROOMPLAYER_VERSION);
        return ExitStatus::Ok;
    case ProgramOptions::Mode::Wrong:
        std::fprintf(stderr, "roomplayer: %s\n%s", options.error.toLocal8Bit().constData(),
                     ProgramHelpText().section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData());
        std::fputs("\n", stderr);
        return ExitStatus::WrongOptions;
    case ProgramOptions::Mode::Check:
        break;
    }
    // The check needs no display: a plain application object is enough.
    QCoreApplication application(argc, argv);
    return RunPreflightCheck(options.folder) ? ExitStatus::Ok : ExitStatus::CheckFailed;
}

} // namespace

int main(int argc, char* argv[])
{
    // The settings read next hold the database password and the key text: no core file of this
    // process (the check's included) may carry them.
    if (!StopCoreDumps())
        std::fputs("roomplayer: core dumps could not be turned off\n", stderr);
    if (const int answered = AnswerOptions(argc, argv); answered >= 0)
        return answered;
    // Before any other thread: big blocks go back to the system when freed, and a crowd of
    // controllers cannot run the program out of descriptors under a low default limit.
    ApplyPlayerProcessSettings();
    KioskGuardOn();
    RoomApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("roomplayer"));
    application.setQuitOnLastWindowClosed(false);

    Tfmodule module;
    int result = 0;
    {
        Tfloading loading(module);
        // A stop request from the system is a close request of the player window (of the
        // loading window while there is no player window yet).
        OnTerminationSignal([&loading] {
            if (loading.player)
                loading.player->close();
            else
                loading.close();
        });
        loading.show();
        if (!loading.Terminated)
            result = application.exec();
    }
    KioskGuardOff();
    return result;
}
