// Pitch and tempo steps of the player window: counters with their limits, and the statements
// they send to the hosted page. Window thread only.
#include "platform/PageBridge.h"
#include "player/Tfplayer.h"
#include "shared/Failure.h"

#include <QSpinBox>

namespace {

constexpr int ButtonAction = 99;
constexpr int NormalStep = 5;

} // namespace

void Tfplayer::Chrono(int Icontrol, int Value)
{
    if (Value != ButtonAction) {
        // Slider position: -5..5 around the song's key, sent as an increment of 20 cents a step.
        if (Value >= -5 && Value <= 5)
            onIpitch = NormalStep + Value;
        if (Value == 0)
            CallFoo(QStringLiteral("SetPitch(0)"));
        else
            CallFoo(QStringLiteral("IncPitch(%1)").arg(qint64(Value) * 20));
        SpinEdit3->setValue(onIpitch);
        return;
    }

    LoggedStep(QStringLiteral("Crono Java "), [&] {
        // The counter changes before the statement goes out, so it counts requested steps.
        switch (Icontrol) {
        case 0:
            --onIpitch;
            break;
        case 1:
            if (onIpitch < 0)
                return;
            --onIpitch;
            CallFoo(QStringLiteral("IncPitch(-100)"));
            break;
        case 2:
            onIpitch = NormalStep;
            CallFoo(QStringLiteral("SetPitch(0)"));
            break;
        case 3:
            if (onIpitch > 10)
                return;
            ++onIpitch;
            CallFoo(QStringLiteral("IncPitch(100)"));
            break;
        case 4:
            if (onItempo == 0)
                return;
            --onItempo;
            CallFoo(QStringLiteral("IncTempo(-0.025)"));
            break;
        case 5:
            onItempo = NormalStep;
            CallFoo(QStringLiteral("SetTempo(1.0)"));
            break;
        case 6:
            if (onItempo == 10)
                return;
            ++onItempo;
            CallFoo(QStringLiteral("IncTempo(0.025)"));
            break;
        default:
            break;
        }
        SpinEdit3->setValue(onIpitch);
    });
}

void Tfplayer::CallFoo(const QString& S)
{
    LoggedStep(QStringLiteral("CallFOO "), [&] {
        if (WebChrono)
            WebChrono->ExecScript(S); // nothing happens while the page holds no document
    });
}
