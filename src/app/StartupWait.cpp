#include "app/StartupWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <algorithm>

int StartupRetryPauseSeconds(int triesWithoutAnswer)
{
    constexpr int kLongestPause = 30;
    if (triesWithoutAnswer <= 1)
        return 1;
    if (triesWithoutAnswer > 6)
        return kLongestPause;
    return std::min(kLongestPause, 1 << (triesWithoutAnswer - 1));
}

StartupWait::StartupWait(QLabel* notice)
    : notice_(notice)
{
}

bool StartupWait::NoAnswer(const QString& waitingText)
{
    waitingText_ = waitingText;
    const bool first = tries_ == 0;
    if (first)
        since_.start();
    ++tries_;
    ShowNotice();
    return first;
}

void StartupWait::PauseBeforeRetry(const std::function<bool()>& stopped,
                                   const std::function<DbServerReach()>& probe)
{
    QElapsedTimer pause;
    pause.start();
    const qint64 pauseMs = qint64(StartupRetryPauseSeconds(tries_)) * 1000;
    qint64 nextProbeMs = 1000;
    bool refused = false;
    const auto cameUp = [&] {
        if (!probe || pause.elapsed() < nextProbeMs)
            return false;
        nextProbeMs += 1000;
        const DbServerReach reach = probe();
        refused = refused || reach == DbServerReach::Refuses;
        return refused && reach == DbServerReach::Accepts;
    };
    // A short beat, so that the count of seconds moves on and an end request is seen at once.
    QEventLoop loop;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        ShowNotice();
        if (stopped() || pause.elapsed() >= pauseMs || cameUp())
            loop.quit();
    });
    beat.start(100);
    if (!stopped())
        loop.exec();
}

qint64 StartupWait::Answered()
{
    if (tries_ == 0)
        return -1;
    tries_ = 0;
    notice_->hide();
    return since_.elapsed() / 1000;
}

void StartupWait::ShowNotice()
{
    notice_->setText(QStringLiteral("%1 ... %2 s").arg(waitingText_).arg(since_.elapsed() / 1000));
    notice_->show();
}
