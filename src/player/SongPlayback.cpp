/*
 * Keeps the state of the current song and owns the clock thread that runs while it plays. LoadSong
 * fills the song from a database call, FindSongFile then looks for its file on the drives, and
 * NewSongStarted resets the song's flags. From SongPlays on, the clock runs the window's tick,
 * which asks for the once-per-song work and the progress. FinishClock ends that until the player
 * reports playing again.
 */
#include "player/SongPlayback.h"

#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "player/SongEnd.h"
#include "player/TTimerThread_wmp.h"
#include "shared/DrivePaths.h"

#include <QFileInfo>
#include <QThread>

SongPlayback::SongPlayback(Tfmodule& module, QObject* window, Tick tick)
    : module_(module)
    , window_(window)
    , tick_(std::move(tick))
    // A failed call is logged with its dataset's name: the song's calls show as SpCall, as the
    // room record's do.
    , SpCall_(&module.AdoConn, QStringLiteral("SpCall"))
{
}

// Defined here because the header only declares TTimerThread_wmp, and unique_ptr needs the
// complete type to delete it.
SongPlayback::~SongPlayback() = default;

void SongPlayback::LoadSong(const QString& call)
{
    module_.Connected();
    SpCall_.Close();
    SpCall_.SetCommandText(call);
    SpCall_.Open();
    song_.onPath = SpCall_.FieldByName(QStringLiteral("path")).AsString();
    song_.onJudul = SpCall_.FieldByName(QStringLiteral("judul")).AsString();
    song_.onArtis = SpCall_.FieldByName(QStringLiteral("artis")).AsString();
    song_.onIvoc = SpCall_.FieldByName(QStringLiteral("voc")).AsInteger();
    song_.onIxvoc = SpCall_.FieldByName(QStringLiteral("xvoc")).AsInteger();
    song_.onVol = SpCall_.FieldByName(QStringLiteral("vol")).AsInteger();
    song_.onIDLagu = SpCall_.FieldByName(QStringLiteral("idlagu")).AsInteger();
    // The callers stopped the player just before; the 100 ms wait before a song starts lets that
    // stop settle before the next file is set.
    QThread::msleep(100);
}

void SongPlayback::CloseSongCall()
{
    SpCall_.Close();
}

std::optional<QString> SongPlayback::FindSongFile(const QStringList& drives)
{
    for (const QString& drive : drives) {
        song_.oFthePath = drive + QStringLiteral(":\\") + song_.onPath;
        // oFthePath keeps the drive-letter form, while the player gets the local path found under
        // DriveRoot.
        const QString local = LocalDrivePath(module_.DriveRoot, song_.oFthePath);
        if (!local.isEmpty() && QFileInfo(local).isFile())
            return local;
    }
    return std::nullopt;
}

void SongPlayback::NewSongStarted()
{
    bRem_ = false;
    bpause_ = false;
}

bool SongPlayback::OncePerSongWorkDue(double positionSeconds) const
{
    // Position 0 does not count as started. The mark from FinishOncePerSongWork stops a second run
    // within the five seconds.
    return positionSeconds > 0 && positionSeconds < 5.0 && !bRem_;
}

void SongPlayback::FinishOncePerSongWork()
{
    // Set before the database call, so a failure there does not make the next tick repeat the work
    // and count the song again.
    bRem_ = true;
    SpCall_.Close();
    SpCall_.SetCommandText(CallText::SavePopularSong(song_.onIDLagu));
    SpCall_.ExecProc();
    SpCall_.Close();
}

void SongPlayback::SongPlays()
{
    startFailures_.SongPlayed();
    if (!FTimerThread_)
        FTimerThread_ = std::make_unique<TTimerThread_wmp>(window_, tick_);
}

void SongPlayback::FinishClock()
{
    if (!FTimerThread_)
        return;
    FTimerThread_->FinishThreadExecution();
    FTimerThread_.reset();
}

SongProgress SongPlayback::Progress(double durationSeconds, double positionSeconds)
{
    SongProgress progress;
    // Comes first because the position is scaled by the maximum and the ending depends on both. An
    // unknown duration gives 0, 0 and false.
    progress.maximum = ProgressMaximum(durationSeconds);
    progress.position = ProgressPosition(durationSeconds, progress.maximum, positionSeconds);
    progress.ending = SongIsEnding(progress.position, progress.maximum);
    return progress;
}
