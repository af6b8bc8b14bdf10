// The running-text band over the TV: each pass that the movie ends shows the cycle's next text.
#include "media/RunningTextCycle.h"
#include "platform/RunningTextMovie.h"
#include "player/Tfplayer.h"

#include <QFrame>
#include <QLineEdit>

void Tfplayer::runningtextFSCommand(const QString& command, const QString& args)
{
    Q_UNUSED(args);
    if (!panel->isVisible() || command != QLatin1String(RunningTextMovie::PassEnded))
        return;
    // A failure to read the room's messages is not caught: it reaches the general error handling.
    runningtext->SetVariable(QLatin1String(RunningTextMovie::TextVariable),
                             runningTexts.NextPass(Sys_Room->text()));
}
