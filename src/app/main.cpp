// Program entry: the kiosk guard, the data module, then the loading window, which leads the
// start-up to the player window; then the message loop until the program ends, and the guard off.
#include "app/RoomApplication.h"
#include "app/Tfloading.h"
#include "data/Tfmodule.h"
#include "platform/KioskGuard.h"
#include "platform/ProcessLimits.h"
#include "platform/TerminationSignals.h"
#include "player/Tfplayer.h"

int main(int argc, char* argv[])
{
    // Before any other thread: big blocks go back to the system when freed, and a crowd of
    // controllers cannot run the program out of descriptors under a low default limit.
    ReturnBigBlocksToSystem();
    RaiseDescriptorLimit();
    KioskGuardOn();
    RoomApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("roomplayer"));
    application.setQuitOnLastWindowClosed(false);

    Tfmodule module;
    fmodule = &module;
    int result = 0;
    {
        Tfloading loading(module);
        floading = &loading;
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
        fplayer = nullptr;
        floading = nullptr;
    }
    fmodule = nullptr;
    KioskGuardOff();
    return result;
}
