#include "player/SongPlayback.h"

#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "player/SongEnd.h"
#include "player/TTimerThread_wmp.h"
#include "shared/DrivePaths.h"
#include "shared/Failure.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace {

// Between two openings of the session for a play's count, while the server is not there.
constexpr int kOpeningPauseMs = 2000;

void ReadSongFields(const StoredProcDataset& call, CurrentSong& song)
{
    song.onPath = call.FieldByName(QStringLiteral("path")).AsString();
    song.onJudul = call.FieldByName(QStringLiteral("judul")).AsString();
    song.onArtis = call.FieldByName(QStringLiteral("artis")).AsString();
    song.onIvoc = call.FieldByName(QStringLiteral("voc")).AsInteger();
    song.onIxvoc = call.FieldByName(QStringLiteral("xvoc")).AsInteger();
    song.onVol = call.FieldByName(QStringLiteral("vol")).AsInteger();
    song.onIDLagu = call.FieldByName(QStringLiteral("idlagu")).AsInteger();
}

// Opens the session, trying again while the server gives no answer, until `deadline`. Nothing
// has been sent to the server while it cannot be opened, so trying again never repeats a call.
bool OpenUntil(DbConnection& catalogue, CatalogueWorker& calls,
               std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        try {
            catalogue.Open();
            return true;
        } catch (const std::exception& failure) {
            const auto retryAt =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpeningPauseMs);
            if (!IsNoAnswer(failure) || retryAt >= deadline || !calls.Pause(kOpeningPauseMs))
                return false;
        }
    }
}

} // namespace

SongPlayback::SongPlayback(Tfmodule& module, QObject* window, Tick tick)
    : module_(module)
    , window_(window)
    , tick_(std::move(tick))
    // A failed call is logged with its dataset's name: the song's calls show as SpCall, as the
    // room record's do.
    , SpCall_(&module.AdoConn, QStringLiteral("SpCall"))
{
}

// calls_ ends first: it drops the results still on their way to the window thread.
SongPlayback::~SongPlayback() = default;

void SongPlayback::LoadSong(const QString& call)
{
    module_.Connected();
    SpCall_.Close();
    SpCall_.SetCommandText(call);
    SpCall_.Open();
    ReadSongFields(SpCall_, song_);
    // The callers stopped the player just before; the 100 ms wait before a song starts lets that
    // stop settle before the next file is set.
    QThread::msleep(100);
}

void SongPlayback::CloseSongCall()
{
    SpCall_.Close();
}

void SongPlayback::UseTakenSong(const CurrentSong& song)
{
    song_.onPath = song.onPath;
    song_.onJudul = song.onJudul;
    song_.onArtis = song.onArtis;
    song_.onIvoc = song.onIvoc;
    song_.onIxvoc = song.onIxvoc;
    song_.onVol = song.onVol;
    song_.onIDLagu = song.onIDLagu;
}

int SongPlayback::BeginTake()
{
    takingEntry_ = true;
    takeSince_.start();
    return ++takes_;
}

void SongPlayback::EndTake(int take)
{
    if (take == takes_)
        takingEntry_ = false;
}

void SongPlayback::TakeEntry(int take, int entry, const QString& room,
                             std::function<void(const TakenEntry&)> done)
{
    const QString call = CallText::SelectLaguFomPlaylist(entry, room);
    takeSince_.start();
    try {
        RunTake(take, entry, call, std::move(done));
    } catch (...) {
        EndTake(take); // not on its way: the thread could not be had
        throw;
    }
}

void SongPlayback::RunTake(int take, int entry, const QString& call,
                           std::function<void(const TakenEntry&)> done)
{
    calls_.Run(module_.CatalogueConnectionString(),
               [this, take, entry, call, done](DbConnection& catalogue) {
                   TakenEntry taken;
                   taken.entry = entry;
                   StoredProcDataset SpCall(&catalogue, QStringLiteral("SpCall"));
                   SpCall.CommandTimeout = kLongTimeoutSeconds;
                   SpCall.SetCommandText(call);
                   try {
                       SpCall.Open();
                       ReadSongFields(SpCall, taken.song);
                   } catch (const std::exception& failure) {
                       taken.failure = FailureMessage(failure);
                       taken.noAnswer = IsNoAnswer(failure);
                   }
                   SpCall.Close();
                   if (taken.failure.isEmpty())
                       calls_.Pause(100); // as before every song start: the stop settles first
                   return std::function<void()>([this, take, taken, done]() mutable {
                       taken.superseded = take != takes_;
                       if (!taken.superseded)
                           takingEntry_ = false;
                       done(taken);
                   });
               });
}

bool SongPlayback::TakingEntry() const
{
    // A take whose result never came back (dropped while the window thread was closing) holds
    // the queue no longer than its call could wait.
    return takingEntry_ && takeSince_.elapsed() < kTakeGivenUpMs;
}

void SongPlayback::SupersedeTake()
{
    if (!takingEntry_)
        return;
    ++takes_;
    takingEntry_ = false;
}

void SongPlayback::LookAtQueue(const QString& room,
                               std::function<void(std::optional<int> entries)> done)
{
    const QString call = CallText::ListPlayList(room);
    calls_.Run(module_.CatalogueConnectionString(), [call, done](DbConnection& catalogue) {
        std::optional<int> entries;
        StoredProcDataset list(&catalogue, QStringLiteral("ADOplaylist"));
        list.SetCommandText(call);
        try {
            list.Open();
            entries = list.RecordCount();
        } catch (const std::exception&) {
        }
        list.Close();
        return std::function<void()>([entries, done] { done(entries); });
    });
}

std::optional<QString> SongPlayback::FindSongFile(const QStringList& drives)
{
    const auto local = SongFileOnDrives(module_.DriveRoot, drives, song_.onPath, &song_.oFthePath);
    if (local)
        songFile_ = *local;
    return local;
}

QString SongPlayback::OnNoDrive(const QStringList& drives) const
{
    const QString song = QStringLiteral("song %1 (%2)").arg(song_.onIDLagu).arg(song_.onPath);
    if (drives.isEmpty())
        return song + QStringLiteral(": no song drive is mapped");
    return song + QStringLiteral(" is on none of the drives ") + drives.join(QStringLiteral(", "));
}

void SongPlayback::NewSongStarted()
{
    bRem_ = false;
    bpause_ = false;
    playingSince_.invalidate();
}

bool SongPlayback::OncePerSongWorkDue(double positionSeconds) const
{
    // Position 0 does not count as started. The mark from FinishOncePerSongWork stops a second run
    // within the five seconds.
    return positionSeconds > 0 && positionSeconds < 5.0 && !bRem_;
}

void SongPlayback::FinishOncePerSongWork()
{
    bRem_ = true;
    const QString call = CallText::SavePopularSong(song_.onIDLagu);
    calls_.Run(module_.CatalogueConnectionString(), [this, call](DbConnection& catalogue) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(kLongTimeoutSeconds);
        if (!OpenUntil(catalogue, calls_, deadline))
            return std::function<void()>(); // the play is not counted
        // Once sent, the count is never sent again: a server that has not answered may still
        // count it when it wakes.
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
        StoredProcDataset SpCall(&catalogue, QStringLiteral("SpCall"));
        SpCall.CommandTimeout = std::max(int(left.count()), kCommandTimeoutSeconds);
        SpCall.SetCommandText(call);
        try {
            SpCall.ExecProc();
        } catch (const std::exception&) {
        }
        SpCall.Close();
        return std::function<void()>();
    });
}

void SongPlayback::SongPlays()
{
    if (!playingSince_.isValid()) {
        playingSince_.start();
        startFailures_.SongPlayed();
    }
    if (!FTimerThread_)
        FTimerThread_ = std::make_unique<TTimerThread_wmp>(window_, tick_);
}

bool SongPlayback::EndedWithinASecond() const
{
    return !playingSince_.isValid() || playingSince_.elapsed() < SongStartFailures::kShortestPlayMs;
}

bool SongPlayback::CountEarlyEnd()
{
    return playingSince_.isValid() ? startFailures_.CountEarlyEnd() : startFailures_.CountFailure();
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
