// How long the player takes from PlayingFromProcedure to the playing notification of a song,
// over several runs; prints the median in milliseconds. Run by bench/playback-start, which
// prepares the database, the song and the program folder.
//
//   playback_start_bench PROGRAM_FOLDER SONG_ID RUNS
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "platform/MessageBoxes.h"
#include "player/Tfplayer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    // Qt chooses its platform plugin while QApplication is constructed, so the variable has to be
    // set first. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER SONG_ID RUNS\n", argv[0]);
        return 2;
    }
    // Answers each message box with false, so that an unattended run has no dialog to wait on.
    SetMessageBoxAnswerer([](MessageBoxKind, const QString&) { return false; });
    Tfmodule module(QString::fromLocal8Bit(argv[1]));
    Tfplayer window(module);
    window.TimerPreparation->stop();
    window.Shared = {QStringLiteral("L")};
    const int song = std::atoi(argv[2]);
    // Text that is no number reads as 0 and is raised to 1, so at least one run is made and the
    // median has a sample.
    const int runs = std::max(1, std::atoi(argv[3]));

    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        window.wmp->controls.stop();
        QElapsedTimer clock;
        bool playing = false;
        // Connected anew for each run, because the lambda refers to this pass's own flag; it is
        // disconnected before the flag goes out of scope.
        const auto connection = QObject::connect(window.wmp, &MediaPlayer::PlayStateChange,
                                                 [&](int state) { playing = state == 3; });
        // Started after the stop above, so ending the previous song is not counted.
        clock.start();
        window.PlayingFromProcedure(CallText::SelectLagu(song));
        const QDeadlineTimer deadline(10000);
        while (!playing && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
        if (!playing) {
            std::fprintf(stderr, "run %d: the song did not start\n", run);
            return 1;
        }
        milliseconds.push_back(elapsed);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // With an even count this takes the upper middle: of 4 runs, index 2, the third smallest.
    std::printf("%.1f\n", milliseconds[milliseconds.size() / 2]);
    return 0;
}
