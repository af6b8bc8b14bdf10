// The key and tempo steps of the player window, from the controllers and the clock: the steps
// go to the room's key and tempo, and the key is shown in the diagnostic strip.
#include "media/KeyTempo.h"
#include "player/Tfplayer.h"

#include <QSpinBox>

void Tfplayer::Chrono(int Icontrol, int Value)
{
    if (Value != KeyTempo::ButtonAction) {
        keyTempo->Slide(Value);
        SpinEdit3->setValue(keyTempo->Pitch());
        return;
    }
    LoggedStep(QStringLiteral("Crono Java "), [&] {
        if (keyTempo->Press(Icontrol))
            SpinEdit3->setValue(keyTempo->Pitch());
    });
}

void Tfplayer::CallFoo(const QString& S)
{
    keyTempo->Send(S);
}
