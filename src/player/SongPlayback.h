#pragma once

#include "catalogue/CatalogueWorker.h"
#include "platform/DbDataset.h"
#include "player/QueueRetry.h"
#include "player/SongStartFailures.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class TTimerThread_wmp;
class Tfmodule;

// The song on the TV as its record gives it, and the file tried for it.
struct CurrentSong {
    QString onPath;    // the file's path on a share
    QString onJudul;   // title
    QString onArtis;   // artist
    int onIvoc = 0;    // the audio stream with the guide vocal
    int onIxvoc = 0;   // the audio stream without it
    int onVol = 0;     // the song's own volume
    int onIDLagu = 0;  // 0: no song
    QString oFthePath; // the song file tried or played, as drive letter + ":\" + path
};

// Who chose the song: the room's queue (its end, or a failed start, moves on to the next entry),
// or a controller (its failed start leaves the room on the promo screen with the queue as it is).
enum class SongOrigin { Queue, Controller };

// What a take of a queue entry gave: the song's fields as far as they were read, and why the
// rest was not.
struct TakenEntry {
    int entry = 0;
    CurrentSong song;
    QString failure;         // empty: the record was read whole
    bool noAnswer = false;   // the server gave no answer (DbNoAnswer)
    bool superseded = false; // a controller chose what plays while the call waited
};

// The progress bar at one tick of the clock, and whether the song is over.
struct SongProgress {
    int maximum = 0;
    int position = 0;
    bool ending = false;
};

// The room's playback: the current song and the calls that read it, what the TV shows (a song or
// the promo screen), the flags of the song, its clock thread and the rule that ends it, and the
// room's wait for a silent database server. It holds no widget and drives no player: the
// window's handlers do that with what it tells them. Used on the window thread only; its long
// calls run on a thread of their own and hand their results back to the window thread.
class SongPlayback {
public:
    using Tick = std::function<void()>;

    // How long a call that takes an entry or counts a play waits for its answer. A server that
    // stalls for up to half a minute still answers it: a call given up earlier may be run by the
    // server once it wakes, and an entry would be taken, or a play counted, behind the room's back.
    static constexpr int kLongTimeoutSeconds = 40;

    // `window` is the window-thread object that the clock's ticks run on; `tick` is one tick.
    SongPlayback(Tfmodule& module, QObject* window, Tick tick);
    ~SongPlayback();
    SongPlayback(const SongPlayback&) = delete;
    SongPlayback& operator=(const SongPlayback&) = delete;

    const CurrentSong& Song() const { return song_; }
    // No song is on: the id reads 0. The other fields keep the last song's values.
    void ClearSongId() { song_.onIDLagu = 0; }

    // Reads the song that `call` selects into the current song, then waits 100 ms. Raises a
    // Failure when the call or a field fails; the fields read before then keep their new values.
    void LoadSong(const QString& call);
    void CloseSongCall();
    // The song that a take of a queue entry read.
    void UseTakenSong(const CurrentSong& song);

    // The room moves on to its queue's head: from here until the take's result comes back (or
    // the room finds nothing to take) the queue's head is on its way. Returns the take's number.
    int BeginTake();
    // The room found no entry to take: the take `take` ends here.
    void EndTake(int take);
    // Takes the queue entry `entry` of `room` ("SelectLaguFomPlaylist(") for the take `take` on
    // the playback's own session, with the long bound, and hands what it gave to `done` on the
    // window thread. Takes run one at a time.
    void TakeEntry(int take, int entry, const QString& room,
                   std::function<void(const TakenEntry&)> done);
    // A take is on its way.
    bool TakingEntry() const;
    bool StillTaking(int take) const { return TakingEntry() && take == takes_; }
    // A controller chose what plays: the take on its way is not played when it comes back.
    void SupersedeTake();

    // Who chose the song loaded last.
    SongOrigin Origin() const { return origin_; }
    void SetOrigin(SongOrigin origin) { origin_ = origin; }

    // The room waiting for a silent server to try its queue again.
    QueueRetry& Retry() { return retry_; }
    // Lists the room's queue on the playback's own session with the usual bound, and hands the
    // number of its entries (none when the server did not answer) to `done` on the window thread.
    void LookAtQueue(const QString& room, std::function<void(std::optional<int> entries)> done);
    // Tries the song's path on each drive in order, keeping the last one tried, and returns the
    // local path of the first that is a file.
    std::optional<QString> FindSongFile(const QStringList& drives);
    // The song's own text for a log line: its id and path, and the drives tried.
    QString OnNoDrive(const QStringList& drives) const;

    // The promo screen is up: no song is on the TV.
    bool PromoShown() const { return bpromo_; }
    void SetPromoShown(bool shown) { bpromo_ = shown; }
    // A controller paused the song.
    bool Paused() const { return bpause_; }
    void SetPaused(bool paused) { bpause_ = paused; }
    // The guests want the guide vocal; it stays from song to song.
    bool VocalWanted() const { return bvocal_; }
    void SetVocalWanted(bool wanted) { bvocal_ = wanted; }
    // The current song's audio stream with or without the guide vocal.
    int AudioStream(bool withVocal) const { return withVocal ? song_.onIvoc : song_.onIxvoc; }

    // A song has started: its once-per-song work is still to do, and no controller paused it.
    void NewSongStarted();
    // The once-per-song work is due at the first tick inside the song's first five seconds.
    bool OncePerSongWorkDue(double positionSeconds) const;
    bool OncePerSongWorkDone() const { return bRem_; }
    // Marks the work done, then counts the song as played in the catalogue, off the window
    // thread with the long bound. The count is sent once: it is tried again only while the
    // session cannot be opened, when the server cannot have it yet.
    void FinishOncePerSongWork();

    // The song plays: the count of failed starts begins again (unless the song then ends within
    // a second), and the clock starts unless one runs (a playing notification while a clock runs
    // keeps that one: never two clocks).
    void SongPlays();
    // Counts one more song whose file failed before it ever played; true while the room should
    // go on with its queue.
    bool CountStartFailure() { return startFailures_.CountFailure(); }
    // The song came to its end by itself within a second of starting to play, or before it
    // was ever reported playing.
    bool EndedWithinASecond() const;
    // Counts such a song as one that did not start; true while the room should go on.
    bool CountEarlyEnd();
    // The file of the song started last, as the player opened it.
    const QString& SongFile() const { return songFile_; }
    // Asks the clock to stop and forgets it; returns at once. Safe from inside a tick.
    void FinishClock();

    // Where the bar stands for a duration and a position, and whether the song is over.
    static SongProgress Progress(double durationSeconds, double positionSeconds);

    // The dataset of the song's calls.
    StoredProcDataset& SongCall() { return SpCall_; }

private:
    Tfmodule& module_;
    QObject* window_;
    Tick tick_;
    StoredProcDataset SpCall_;
    CurrentSong song_;
    bool bpromo_ = false;
    bool bRem_ = false;
    bool bpause_ = false;
    bool bvocal_ = false;
    SongStartFailures startFailures_;
    QElapsedTimer playingSince_; // from the song's first playing notification
    QString songFile_;
    SongOrigin origin_ = SongOrigin::Controller;
    static constexpr qint64 kTakeGivenUpMs = (kLongTimeoutSeconds + 10) * 1000;
    bool takingEntry_ = false;
    QElapsedTimer takeSince_;
    int takes_ = 0;
    QueueRetry retry_;
    void RunTake(int take, int entry, const QString& call,
                 std::function<void(const TakenEntry&)> done);
    std::unique_ptr<TTimerThread_wmp> FTimerThread_; // while a clock runs
    // The playback's calls that must outlast a stalled server (taking an entry, counting a play,
    // looking at the queue), in order, on a thread and a session of their own: the window never
    // waits for them, nor the window's own calls behind them. Last: it ends first, before what its
    // calls use, and what it hands back runs only while it lives.
    CatalogueWorker calls_{window_, CatalogueWorker::Policy::EveryCallInOrder};
};
