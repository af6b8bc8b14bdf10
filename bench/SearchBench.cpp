// A catalogue search in the player (CurrentSearch until its songs are shown: the hand-over to
// the search's thread, the call on the search's session, which stays open between searches,
// the result back to the window thread and the song list filled) beside the anchor program
// search_anchor running the same CALL on Connector/C on a fresh connection and on an open one;
// ROUNDS rounds alternate RUNS player searches with one anchor run of RUNS calls each way, all
// calls pooled. Prints table rows (BenchRows.h) with the medians; WHAT names the catalogue and the
// kind of search in them.
//
//   search_bench PROGRAM_FOLDER KEYWORD RUNS ROUNDS WHAT ANCHOR OPTION_FILE PORT DATABASE
#include "BenchProgram.h"
#include "BenchRows.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM_FOLDER KEYWORD RUNS ROUNDS WHAT ANCHOR OPTION_FILE "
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
        const std::string what = argv[5];

        Samples player, fresh, open;
        for (int round = 0; round < rounds; ++round) {
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer clock;
                clock.start();
                window.CurrentSearch();
                while (window.songSearch.Waiting())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                player.push_back(double(clock.nsecsElapsed()) / 1e6);
                if (window.AdvSonglist->count() == 0)
                    throw std::runtime_error("the search found nothing: " +
                                             window.songSearch.CallText().toStdString());
            }
            QProcess anchor;
            anchor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            anchor.start(QString::fromLocal8Bit(argv[6]),
                         {QString::fromLocal8Bit(argv[7]), QString::fromLocal8Bit(argv[8]),
                          QString::fromLocal8Bit(argv[9]), QString::number(runs),
                          QStringLiteral("CALL ") + window.songSearch.CallText()});
            if (!anchor.waitForFinished(120000) || anchor.exitCode() != 0)
                throw std::runtime_error("the anchor program failed");
            // Two lines: "fresh" and "open", each followed by every call's milliseconds.
            const QList<QByteArray> lines = anchor.readAllStandardOutput().trimmed().split('\n');
            for (const QByteArray& line : lines) {
                QList<QByteArray> times = line.simplified().split(' ');
                const QByteArray way = times.takeFirst();
                for (const QByteArray& time : times)
                    (way == "fresh" ? fresh : open).push_back(time.toDouble());
            }
            if (fresh.size() != player.size() || open.size() != player.size())
                throw std::runtime_error("the anchor program printed too few times");
        }
        PrintRow("search, " + what + " (player: call, fill; anchor: connect, call)", player.size(),
                 Median(player), Median(fresh), "ms", 1.2);
        PrintRow("search, " + what + ", against a call on an open connection", player.size(),
                 Median(player), Median(open), "ms", 1.2);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "search_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
