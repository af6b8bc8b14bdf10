#pragma once

#include "platform/DbServerProbe.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>

class QLabel;

// The pause between two tries of a start-up step whose server gave no answer: 1 s after the
// first, doubling after each further one, at most 30 s.
int StartupRetryPauseSeconds(int triesWithoutAnswer);

// What the loading window does while a server that start-up needs does not answer (a room PC
// that came back from a power cut before the venue's server did): it says on its notice what it
// waits for and since when, and pauses before the step is tried again. One outage runs from the
// first try without an answer to the next answer.
class StartupWait {
public:
    explicit StartupWait(QLabel* notice = nullptr);

    // Notes a try that got no answer from the server that `waitingText` names (for example
    // "Menunggu server database 10.0.0.1"). True when it begins an outage.
    bool NoAnswer(const QString& waitingText);
    // Pauses before the next try, keeping the notice's count of seconds up to date and the
    // window drawn. Returns early once `stopped` is true (the program is ending), and when
    // `probe` (looked at once a second) finds the server's address taking connections after it
    // had refused them: a server that has just come up is tried at once.
    void PauseBeforeRetry(const std::function<bool()>& stopped,
                          const std::function<DbServerReach()>& probe = {});
    // The server answered: the notice goes. Returns how long the outage lasted, in whole
    // seconds, or -1 when there was none.
    qint64 Answered();

private:
    void ShowNotice();

    QLabel* notice_;
    QString waitingText_;
    QElapsedTimer since_;
    int tries_ = 0;
};
