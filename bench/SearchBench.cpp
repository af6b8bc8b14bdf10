// A catalogue search in the player (CurrentSearch: connect, call, fill the song list, close, as
// it runs every search) beside the anchor program search_anchor running the same CALL on
// Connector/C on a fresh connection and on an open one; ROUNDS rounds alternate RUNS player
// searches with one anchor run of RUNS calls each way. Prints table rows (BenchRows.h) with the
// medians; SONGS names the catalogue's size in them.
//
//   search_bench PROGRAM_FOLDER KEYWORD RUNS ROUNDS SONGS ANCHOR OPTION_FILE PORT DATABASE
#include "BenchProgram.h"
#include "BenchRows.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

int main(int argc, char* argv[])
{
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM_FOLDER KEYWORD RUNS ROUNDS SONGS ANCHOR OPTION_FILE "
                     "PORT DATABASE\n",
                     argv[0]);
        return 2;
    }
    try {
        ProgramWindow program(QString::fromLocal8Bit(argv[1]));
        Tfplayer& window = program.window;
        window.Timer1->stop();
        window.edtcari->blockSignals(true); // the deferral is not what is measured
        window.edtcari->setText(QString::fromLocal8Bit(argv[2]));
        const int runs = CountArgument(argc, argv, 3, 20);
        const int rounds = CountArgument(argc, argv, 4, 5);
        const std::string songs = argv[5];

        Samples player, fresh, open;
        for (int round = 0; round < rounds; ++round) {
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer clock;
                clock.start();
                window.CurrentSearch();
                player.push_back(double(clock.nsecsElapsed()) / 1e6);
                if (window.AdvSonglist->count() == 0)
                    throw std::runtime_error("the search found nothing: " +
                                             window.AdoSpFlast.CommandText().toStdString());
            }
            QProcess anchor;
            anchor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            anchor.start(QString::fromLocal8Bit(argv[6]),
                         {QString::fromLocal8Bit(argv[7]), QString::fromLocal8Bit(argv[8]),
                          QString::fromLocal8Bit(argv[9]), QString::number(runs),
                          QStringLiteral("CALL ") + window.AdoSpFlast.CommandText()});
            if (!anchor.waitForFinished(120000) || anchor.exitCode() != 0)
                throw std::runtime_error("the anchor program failed");
            const QList<QByteArray> medians = anchor.readAllStandardOutput().trimmed().split(' ');
            if (medians.size() != 2)
                throw std::runtime_error("the anchor program printed no medians");
            fresh.push_back(medians[0].toDouble());
            open.push_back(medians[1].toDouble());
        }
        // The anchors' figures are each run's median: rounds of them, of runs calls each.
        PrintRow("search, " + songs + " songs (player: connect, call, fill; anchor: connect, call)",
                 player.size(), Median(player), Median(fresh), "ms", 1.2);
        PrintRow("search, " + songs + " songs, against a call on an open connection", player.size(),
                 Median(player), Median(open), "ms", 1.2);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "search_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
