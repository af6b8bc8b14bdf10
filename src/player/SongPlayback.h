#pragma once

#include "platform/DbDataset.h"
#include "player/SongStartFailures.h"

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

// The progress bar at one tick of the clock, and whether the song is over.
struct SongProgress {
    int maximum = 0;
    int position = 0;
    bool ending = false;
};

// The room's playback: the current song and the call that reads it, what the TV shows (a song or
// the promo screen), the flags of the song, its clock thread and the rule that ends it. It holds
// no widget and drives no player: the window's handlers do that with what it tells them. Used on
// the window thread only.
class SongPlayback {
public:
    using Tick = std::function<void()>;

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
    // Tries the song's path on each drive in order, keeping the last one tried, and returns the
    // local path of the first that is a file.
    std::optional<QString> FindSongFile(const QStringList& drives);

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
    // Marks the work done, then counts the song as played in the catalogue (raises a Failure
    // when that call fails).
    void FinishOncePerSongWork();

    // The song plays: the count of failed starts begins again, and the clock starts unless one
    // runs (a playing notification while a clock runs keeps that one: never two clocks).
    void SongPlays();
    // Counts one more song whose file failed before it ever played; true while the room should
    // go on with its queue.
    bool CountStartFailure() { return startFailures_.CountFailure(); }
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
    std::unique_ptr<TTimerThread_wmp> FTimerThread_; // while a clock runs
};
