// How long one catalogue search takes in the player (CariProcedur: connect, call, fill the song
// list, close), over several runs; prints the median in milliseconds. Run by
// bench/search-round-trip, which prepares the catalogue and the program folder.
//
//   search_bench PROGRAM_FOLDER KEYWORD RUNS
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER KEYWORD RUNS\n", argv[0]);
        return 2;
    }
    SetMessageBoxAnswerer([](MessageBoxKind, const QString&) { return false; });
    Tfmodule module(QString::fromLocal8Bit(argv[1]));
    Tfplayer window(module);
    window.TimerPreparation->stop();
    window.Timer1->stop();
    window.edtcari->blockSignals(true); // the deferral is not what is measured
    window.edtcari->setText(QString::fromLocal8Bit(argv[2]));
    const int runs = std::max(1, std::atoi(argv[3]));

    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        window.CurrentSearch();
        milliseconds.push_back(clock.nsecsElapsed() / 1e6);
        if (window.AdvSonglist->count() == 0) {
            std::fprintf(stderr, "the search found nothing: %s\n",
                         qPrintable(window.AdoSpFlast.CommandText()));
            return 1;
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%.2f\n", milliseconds[milliseconds.size() / 2]);
    return 0;
}
