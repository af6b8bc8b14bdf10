// Program entry: the data module, then the player window, then the message loop.
#include "app/RoomApplication.h"
#include "data/Tfmodule.h"
#include "platform/TerminationSignals.h"
#include "player/Tfplayer.h"

int main(int argc, char* argv[])
{
    RoomApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("roomplayer"));

    Tfmodule module;
    fmodule = &module;
    int result = 0;
    {
        Tfplayer player(module);
        fplayer = &player;
        // A stop request from the system is a close request of the window.
        OnTerminationSignal([&player] { player.close(); });
        player.show();
        result = application.exec();
        fplayer = nullptr;
    }
    fmodule = nullptr;
    return result;
}
