// The status poll ("38") is what every controller sends over and over. Its answer is built from
// values the window thread publishes whenever they change, so a poll is answered on its
// connection thread without a hand-over, while steps that other requests left queued on the
// window thread still come first.
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"

#include <QSlider>
#include <memory>

void Tfplayer::PublishProgress()
{
    progressMaximum_ = ProgBar->maximum();
    progressPosition_ = ProgBar->value();
    connect(ProgBar, &QSlider::rangeChanged, this,
            [this](int, int maximum) { progressMaximum_ = maximum; });
    connect(ProgBar, &QSlider::valueChanged, this,
            [this](int position) { progressPosition_ = position; });
}

QString Tfplayer::StatusAnswer() const
{
    return QStringLiteral("11#") + QString::number(onIDLagu) + QLatin1Char(';') +
           QString::number(progressMaximum_) + QLatin1Char(';') +
           QString::number(progressPosition_) + QLatin1Char(';') + QString::number(volMic);
}

void Tfplayer::PostRequestStep(std::function<void()> step)
{
    ++queuedRequestSteps_;
    // The count goes down when the queued call is destroyed: after the step ran or failed, or
    // when the closing window dropped it.
    std::shared_ptr<void> counted(nullptr, [this](void*) { --queuedRequestSteps_; });
    postToWindowThread(this, [step = std::move(step), counted = std::move(counted)] { step(); });
}
