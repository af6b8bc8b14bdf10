// roomcatalog check: every song's file as a room finds and opens it, and the files no song
// names.
#include "roomcatalog/CatalogueRun.h"
#include "roomcatalog/MediaCheck.h"
#include "roomcatalog/ParallelRun.h"
#include "roomcatalog/ProgressBar.h"
#include "roomcatalog/ReportTable.h"

#include <QVector>
#include <cstdio>

// Works in three steps: the jobs fill one slot per song, the table is then built in song order,
// and the files no song names come last. Returns kExitStopped after a stop, otherwise
// kExitProblems when the table has a row, otherwise 0.
int RunCheck(CatalogueRun& run)
{
    const QVector<CatalogueSong> songs = ReadCatalogueSongs(*run.module, run.options.filter);
    const ShareFiles& shares = *run.shares;
    // Sized up front because each job writes only the slots of its own index; a song that was not
    // reached keeps an empty list and so gets no row.
    QVector<QList<SongProblem>> problems(songs.size());
    QVector<QString> files(songs.size());

    ProgressBar progress(stderr, int(songs.size()));
    const int done = RunInParallel(
        int(songs.size()), run.jobs,
        [&](int i) {
            const CatalogueSong& song = songs[i];
            files[i] = shares.Find(song.path);
            if (files[i].isEmpty())
                problems[i] = {
                    {QStringLiteral("file on no share"),
                     QStringLiteral("drives %1").arg(shares.Drives().join(QLatin1Char(',')))}};
            else
                problems[i] = ProblemsOf(CheckMediaFile(files[i]), song.voc, song.xvoc);
        },
        [](int) {}, StopAsked(), progress);

    ReportTable table({QStringLiteral("idlagu"), QStringLiteral("judul"), QStringLiteral("artis"),
                       QStringLiteral("path"), QStringLiteral("problem"),
                       QStringLiteral("detail")});
    for (int i = 0; i < songs.size(); ++i)
        for (const SongProblem& problem : problems[i])
            table.Add({QString::number(songs[i].id), songs[i].title, songs[i].artist, songs[i].path,
                       problem.problem, problem.detail});
    int unnamed = 0;
    // Read once, so that the skipped search and the exit code agree even when a stop comes in
    // between.
    const bool stopped = StopAsked().load();
    // With a filter, songs holds only part of the catalogue, and the files of the other songs
    // would be listed as named by none.
    if (run.options.filter.isEmpty() && !stopped) {
        ShareFiles named(shares.DriveRoot(), shares.Drives());
        named.NameFilesOf(songs);
        for (const QString& file : named.MediaFiles())
            if (!named.Named(file)) {
                table.Add({QString(), QString(), QString(), file,
                           QStringLiteral("named by no song"), QString()});
                ++unnamed;
            }
    }
    table.Print(stdout, run.options.csv);
    std::fflush(stdout);
    if (stopped) {
        std::fprintf(stderr, "roomcatalog: stopped after %d of %d songs\n", done,
                     int(songs.size()));
        return kExitStopped;
    }
    // A song with two problems counts twice here: 10 rows with 3 unnamed files make 7 problems.
    std::fprintf(stderr, "roomcatalog: %d songs checked, %d problems, %d files named by no song\n",
                 int(songs.size()), table.Rows() - unnamed, unnamed);
    return table.Rows() > 0 ? kExitProblems : 0;
}
