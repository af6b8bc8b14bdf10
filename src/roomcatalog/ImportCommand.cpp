// roomcatalog import DIR: the media files under a share folder that no song names, added with
// their names from the file-name pattern, voc/xvoc by the stream rule and the vol measured.
#include "roomcatalog/CatalogueRun.h"
#include "roomcatalog/ImportRules.h"
#include "roomcatalog/LoudnessMeter.h"
#include "roomcatalog/MediaCheck.h"
#include "roomcatalog/ParallelRun.h"
#include "roomcatalog/ProgressBar.h"
#include "roomcatalog/ReportTable.h"
#include "shared/DrivePaths.h"
#include "shared/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QVector>
#include <cstdio>

namespace {

// One file on its way through the import: RunImport fills file and song.path, Examine the rest,
// and the reporting step turns it into a row.
struct Candidate {
    QString file;
    CatalogueSong song; // path, names, streams, vol and loudness once measured
    QString skipped;    // why it is not added
    bool stopped = false;
};

// Names, streams and loudness of one file.
void Examine(Candidate& candidate, const FileNamePattern& pattern, const StreamRule& rule,
             double targetLufs)
{
    // Only the last ending goes: "A - B.live.mp4" is matched as "A - B.live".
    const auto names = pattern.Match(QFileInfo(candidate.file).completeBaseName());
    if (!names) {
        candidate.skipped = QStringLiteral("the file's name does not fit the pattern");
        return;
    }
    candidate.song.title = names->title;
    candidate.song.artist = names->artist;
    const MediaFacts facts = CheckMediaFile(candidate.file);
    // The stream numbers are not known yet, so 0 and 0 ask only for a video stream, one audio
    // stream, a duration and frames that decode.
    const QList<SongProblem> problems = ProblemsOf(facts, 0, 0);
    if (!problems.isEmpty()) {
        candidate.skipped =
            problems.first().problem + (problems.first().detail.isEmpty()
                                            ? QString()
                                            : QStringLiteral(": ") + problems.first().detail);
        return;
    }
    const auto streams = rule.For(facts.audioStreams);
    if (!streams) {
        candidate.skipped = QStringLiteral("the stream rule has no entry for %1 audio streams")
                                .arg(facts.audioStreams);
        return;
    }
    candidate.song.voc = streams->first;
    candidate.song.xvoc = streams->second;
    const Loudness loudness = MeasureLoudness(candidate.file, candidate.song.xvoc, StopAsked());
    // A stopped measurement has no failure text, so the lines below still set lufs and vol from an
    // unfinished figure; the reporting step must drop such a candidate by this flag.
    candidate.stopped = loudness.stopped;
    if (!loudness.failure.isEmpty()) {
        candidate.skipped = QStringLiteral("loudness: ") + loudness.failure;
        return;
    }
    // Reached only when each earlier step succeeded, so a lufs value also means that voc, xvoc and
    // vol are filled in.
    candidate.song.lufs = loudness.lufs;
    candidate.song.vol = VolumeForLoudness(loudness.lufs, targetLufs);
}

} // namespace

// Lists the unnamed files first, then examines them in parallel and adds each song in the step
// that follows its examination. One file that fails becomes a skipped row and does not end the
// run.
int RunImport(CatalogueRun& run)
{
    const FileNamePattern pattern(run.options.pattern);
    const StreamRule rule(run.options.streams);
    ShareFiles& shares = *run.shares;
    const QString drive = shares.DriveOf(run.options.folder);
    if (drive.isEmpty())
        throw Failure(QStringLiteral("%1 is in none of the room's drive folders (%2/%3)")
                          .arg(run.options.folder, QDir(shares.DriveRoot()).absolutePath(),
                               shares.Drives().join(QLatin1Char(','))));
    // Read without a filter, since the Named() test below is only right when the files of the
    // whole catalogue are marked.
    shares.NameFilesOf(ReadCatalogueSongs(*run.module, QString()));

    QVector<Candidate> candidates;
    for (const QString& file :
         shares.MediaFiles(QFileInfo(run.options.folder).canonicalFilePath())) {
        Candidate candidate;
        candidate.song.path = shares.SongPathOf(drive, file);
        // The path is built back from the song path, so the file tested and measured is the one
        // the stored path leads to: drive D and "a.mp4" give "D:\a.mp4" before LocalDrivePath maps
        // it.
        candidate.file =
            LocalDrivePath(shares.DriveRoot(), drive + QStringLiteral(":\\") + candidate.song.path);
        if (!candidate.song.path.isEmpty() && !shares.Named(candidate.file))
            candidates.append(candidate);
    }

    ReportTable table({QStringLiteral("path"), QStringLiteral("judul"), QStringLiteral("artis"),
                       QStringLiteral("voc"), QStringLiteral("xvoc"), QStringLiteral("lufs"),
                       QStringLiteral("vol"), QStringLiteral("result")});
    int skipped = 0;
    ProgressBar progress(stderr, int(candidates.size()));
    RunInParallel(
        int(candidates.size()), run.jobs,
        [&](int i) { Examine(candidates[i], pattern, rule, run.targetLufs); },
        [&](int i) {
            Candidate& candidate = candidates[i];
            // No row and no song: the file stays unnamed, so the next run finds it again.
            if (candidate.stopped)
                return;
            const CatalogueSong& song = candidate.song;
            QString result = candidate.skipped.isEmpty()
                                 ? QString()
                                 : QStringLiteral("skipped: ") + candidate.skipped;
            if (result.isEmpty()) {
                if (run.options.dryRun)
                    result = QStringLiteral("would be added");
                else
                    try {
                        result = QStringLiteral("added as %1").arg(AddSong(*run.module, song));
                    } catch (const std::exception& failure) {
                        result = QStringLiteral("skipped: ") + FailureMessage(failure);
                    }
            }
            // Covers both a file refused by Examine and one AddSong failed on; the two other
            // results start with other words.
            if (result.startsWith(QLatin1String("skipped")))
                ++skipped;
            // Tells the figures from defaults: a file skipped before or during measuring shows
            // blanks instead of 0, while one that only failed to be added still shows them.
            const bool measured = song.lufs.has_value();
            table.Add({song.path, song.title, song.artist,
                       measured ? QString::number(song.voc) : QString(),
                       measured ? QString::number(song.xvoc) : QString(),
                       measured ? QString::number(*song.lufs, 'f', 2) : QString(),
                       measured ? QString::number(song.vol) : QString(), result});
        },
        StopAsked(), progress);

    table.Print(stdout, run.options.csv);
    std::fflush(stdout);
    if (StopAsked().load()) {
        std::fprintf(stderr, "roomcatalog: stopped; run again to import the rest\n");
        return kExitStopped;
    }
    // With 5 rows of which 2 were skipped, 3 count as added.
    std::fprintf(stderr, "roomcatalog: %d new files under %s, %d %s, %d skipped\n",
                 int(candidates.size()), qPrintable(run.options.folder), table.Rows() - skipped,
                 run.options.dryRun ? "would be added" : "added", skipped);
    return skipped > 0 ? kExitProblems : 0;
}
