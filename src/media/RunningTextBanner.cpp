// The running-text band over the TV: the room's messages from the catalogue, one pass each,
// every cycle starting with one empty pass.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/RunningTextMovie.h"
#include "player/Tfplayer.h"

#include <QFrame>
#include <QLineEdit>

void Tfplayer::runningtextFSCommand(const QString& command, const QString& args)
{
    Q_UNUSED(args);
    if (!panel->isVisible() || command != QLatin1String(RunningTextMovie::PassEnded))
        return;
    if (runningtextJUM == kata2.size()) {
        // A failure here is not caught: it reaches the general error handling.
        runningtextJUM = 0;
        module.Connected();
        ADOSPruntext.Close();
        ADOSPruntext.SetCommandText(CallText::RunningText(Sys_Room->text()));
        ADOSPruntext.Open();
        kata2.clear();
        kata2.append(QString());
        for (ADOSPruntext.First(); !ADOSPruntext.Eof(); ADOSPruntext.Next())
            kata2.append(ADOSPruntext.FieldByName(QStringLiteral("katakata")).AsString());
    }
    ++runningtextJUM;
    runningtext->SetVariable(QLatin1String(RunningTextMovie::TextVariable),
                             kata2.at(runningtextJUM - 1));
}
