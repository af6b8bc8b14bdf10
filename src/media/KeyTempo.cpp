/*
 * Turns slider positions and button numbers into script statements for the hosted page, keeping a
 * counter for key and one for tempo. Slide and Press update the counters and pass statements to
 * Send, which absorbs the page's failures, so a counter can move without the page following.
 */
#include "media/KeyTempo.h"

#include "shared/Failure.h"

KeyTempo::KeyTempo(MediaPlayer* player, std::function<void(const QString& line)> log)
    : page_(player)
    , log_(std::move(log))
{
}

void KeyTempo::LoadPage(const QString& file)
{
    page_.Navigate(QStringLiteral("about:blank"));
    page_.Navigate(file);
    page_.setSilent(true);
}

void KeyTempo::Reset()
{
    pitch_ = NormalStep;
    tempo_ = NormalStep;
}

void KeyTempo::Slide(int position)
{
    if (position >= -5 && position <= 5)
        pitch_ = NormalStep + position;
    if (position == 0)
        Send(QStringLiteral("SetPitch(0)"));
    else
        Send(QStringLiteral("IncPitch(%1)").arg(qint64(position) * 20));
}

bool KeyTempo::Press(int button)
{
    // The counter changes before the statement goes out, so it counts requested steps.
    switch (button) {
    case 0:
        --pitch_;
        break;
    case 1:
        // The test lets a step through at 0, so this button stops at -1; button 3 likewise stops
        // at 11.
        if (pitch_ < 0)
            return false;
        --pitch_;
        Send(QStringLiteral("IncPitch(-100)"));
        break;
    case 2:
        pitch_ = NormalStep;
        Send(QStringLiteral("SetPitch(0)"));
        break;
    case 3:
        if (pitch_ > 10)
            return false;
        ++pitch_;
        Send(QStringLiteral("IncPitch(100)"));
        break;
    case 4:
        // Tempo moves one step at a time between 0 and 10, so testing for equality is enough.
        if (tempo_ == 0)
            return false;
        --tempo_;
        Send(QStringLiteral("IncTempo(-0.025)"));
        break;
    case 5:
        tempo_ = NormalStep;
        Send(QStringLiteral("SetTempo(1.0)"));
        break;
    case 6:
        if (tempo_ == 10)
            return false;
        ++tempo_;
        Send(QStringLiteral("IncTempo(0.025)"));
        break;
    default:
        break;
    }
    return true;
}

void KeyTempo::Send(const QString& statement)
{
    try {
        page_.ExecScript(statement);
    } catch (const std::exception& failure) {
        log_(QStringLiteral("CallFOO ") + FailureMessage(failure));
    }
}
