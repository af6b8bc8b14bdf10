// The status poll ("38") is what every controller sends over and over. It is answered on its
// connection thread, without a hand-over, from a snapshot of the four values that the window
// thread publishes at the end of each step: after every hand-over from another thread (before the
// waiting thread goes on) and whenever its event loop comes round (a clock tick, a media event or
// a timer has run). A step is never seen half done: a song start that sets the song's id, waits
// and then finds no file shows no poll that id. Steps that requests left queued on the window
// thread still come first.
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"

#include <QAbstractEventDispatcher>
#include <QSlider>
#include <memory>

void Tfplayer::PublishStatusAtEachStep()
{
    PublishStatus();
    SetHandOverEnd([this] { PublishStatus(); });
    // The loop comes round between the events it delivers: when it is about to wait for more,
    // and when it wakes (also in the short loops that tests and the window's end run).
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &Tfplayer::PublishStatus);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &Tfplayer::PublishStatus);
    }
}

void Tfplayer::PublishStatus()
{
    status_.Publish({playback.Song().onIDLagu, ProgBar->maximum(), ProgBar->value(), volMic});
}

void Tfplayer::PostRequestStep(std::function<void()> step)
{
    ++queuedRequestSteps_;
    // The count goes down when the queued call is destroyed: after the step ran (and the status
    // was published) or failed, or when the closing window dropped it.
    std::shared_ptr<void> counted(nullptr, [this](void*) { --queuedRequestSteps_; });
    PostToWindowThread(this, [step = std::move(step), counted = std::move(counted)] { step(); });
}
