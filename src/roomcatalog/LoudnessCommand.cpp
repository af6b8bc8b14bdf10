// roomcatalog loudness: each song's loudness on its stream without the guide vocal, and the vol
// that plays it at the target, written as soon as it is measured so that a stopped run loses
// nothing and the next one goes on where it stopped.
#include "roomcatalog/CatalogueRun.h"
#include "roomcatalog/LoudnessMeter.h"
#include "roomcatalog/ParallelRun.h"
#include "roomcatalog/ProgressBar.h"
#include "roomcatalog/ReportTable.h"
#include "shared/Failure.h"

#include <QVector>
#include <cstdio>

// Measures in the jobs and writes in the step after each, so a song's row and its written vol come
// from the same result. A failed measurement or write is noted in its row and the run goes on.
int RunLoudness(CatalogueRun& run)
{
    QVector<CatalogueSong> songs;
    int measuredBefore = 0;
    for (const CatalogueSong& song : ReadCatalogueSongs(*run.module, run.options.filter)) {
        // Songs with a loudness are left out unless --again is given, which is how a later run
        // goes on from a stopped one.
        if (song.lufs && !run.options.again)
            ++measuredBefore;
        else
            songs.append(song);
    }
    QVector<Loudness> results(songs.size());
    QVector<QString> problems(songs.size());

    ReportTable table({QStringLiteral("idlagu"), QStringLiteral("path"), QStringLiteral("lufs"),
                       QStringLiteral("vol"), QStringLiteral("was"), QStringLiteral("note")});
    int failed = 0;
    ProgressBar progress(stderr, int(songs.size()));
    RunInParallel(
        int(songs.size()), run.jobs,
        [&](int i) {
            // A missing file is stored as a failure, so it takes the same way into the table as a
            // failed measurement.
            const QString file = run.shares->Find(songs[i].path);
            if (file.isEmpty())
                results[i].failure = QStringLiteral("file on no share");
            else
                results[i] = MeasureLoudness(file, songs[i].xvoc, StopAsked());
        },
        [&](int i) {
            const CatalogueSong& song = songs[i];
            const Loudness& loudness = results[i];
            // No row, so that the songs without one are those left for the next run.
            if (loudness.stopped)
                return;
            if (!loudness.failure.isEmpty()) {
                ++failed;
                table.Add({QString::number(song.id), song.path, QString(), QString(),
                           QString::number(song.vol), loudness.failure});
                return;
            }
            const int vol = VolumeForLoudness(loudness.lufs, run.targetLufs);
            // Such a song gets 100, the most there is, and stays below the target.
            QString note = loudness.lufs < run.targetLufs
                               ? QStringLiteral("quieter than the target")
                               : QString();
            if (!run.options.dryRun) {
                try {
                    WriteLoudness(*run.module, song.id, vol, loudness.lufs);
                } catch (const std::exception& failure) {
                    // A failed write counts too, so that rows minus failed is the number written;
                    // the row still shows the measured figures.
                    ++failed;
                    note = QStringLiteral("not written: ") + FailureMessage(failure);
                }
            }
            // The was column takes song.vol, read before the write, so it keeps the vol being
            // replaced.
            table.Add({QString::number(song.id), song.path, QString::number(loudness.lufs, 'f', 2),
                       QString::number(vol), QString::number(song.vol), note});
        },
        StopAsked(), progress);

    table.Print(stdout, run.options.csv);
    std::fflush(stdout);
    const char* verb = run.options.dryRun ? "would be written" : "written";
    if (StopAsked().load()) {
        // Of 10 songs with 6 rows, 1 of them failed, 5 are written and 4 left.
        std::fprintf(stderr, "roomcatalog: stopped; %d songs %s, %d left: run again to go on\n",
                     table.Rows() - failed, verb, int(songs.size()) - table.Rows());
        return kExitStopped;
    }
    std::fprintf(stderr,
                 "roomcatalog: target %.1f LUFS; %d songs %s, %d could not be measured, %d "
                 "measured before%s\n",
                 run.targetLufs, table.Rows() - failed, verb, failed, measuredBefore,
                 measuredBefore > 0 ? " (--again measures them too)" : "");
    return failed > 0 ? kExitProblems : 0;
}
