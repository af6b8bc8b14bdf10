#pragma once

#include "remote/StatusSnapshot.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Where the media player stands: the position and the length of the current media, in seconds.
struct PlaybackPosition {
    double position = 0;
    double duration = 0;
};

// What room activation reports: the volume slider's position, the microphone level to report
// and whether the idle promo was showing.
struct RoomActivation {
    int volume = 0;
    int microphone = 0;
    bool promoShowed = false;
};

// What a read of the room's record gave, on the window thread: the activation that applies it,
// or, when the read failed, none and the failure's message.
struct RoomRecordArrival {
    std::function<RoomActivation()> activate;
    QString failure;
};

// One request's end as the diagnostic strip shows it: the request's split when no step of its
// own showed it (empty otherwise), and its history line.
struct RequestEnd {
    QStringList shownParts;
    QString historyLine;
};

// What a controller may do to the room, and what the room shows of the controllers' traffic.
// Every function runs on the window thread; the remote decides when, and on which side of a
// hand-over, each one runs.
class RoomControls {
public:
    virtual ~RoomControls() = default;

    // The room's session.
    // Reads the room's record off the window thread; `arrived` then runs on the window thread
    // (and never once the window went). Its `activate` puts the record into the session and the
    // diagnostic strip, starts the session timer and shows the room as its status says; during
    // the promo the volume goes to its start value, and the microphone level is then the default
    // one.
    virtual void ReadRoomRecordThen(std::function<void(const RoomRecordArrival&)> arrived) = 0;
    // Status "NOT ACTIVE": the standby panel, the session timer stopped.
    virtual void Standby() = 0;

    // Playback.
    virtual void Pause() = 0;
    // Goes on after a pause: the progress slider's position; nothing (and no change) when the
    // player was not paused.
    virtual std::optional<int> Resume() = 0;
    virtual void PlaySong(int song) = 0;     // stops, then starts the song with this id
    virtual void PlayQueueHead() = 0;        // stops, then starts the queue's first entry
    virtual void PlayWhatIsWaiting() = 0;    // stops, then starts the song waiting (loaded last)
    virtual void StopToPromo() = 0;          // the idle promo in place of the song
    virtual PlaybackPosition Position() = 0; // as the player reports it now
    virtual PlaybackPosition SeekBy(double seconds) = 0; // then where the player stands
    virtual PlaybackPosition SeekTo(int seconds) = 0;
    virtual void SetMuted(bool muted) = 0;
    // What the commands that only read report (the song loaded, its length, the progress, the
    // microphone level, the key step), as it is now.
    virtual PlaybackStatus Status() = 0;

    // The queue and the promo.
    virtual void ShowQueue() = 0; // the queue read again into its list
    // As ShowQueue; `shown` runs on the window thread once the list holds what the read gave (or
    // the read failed and the list stayed as it was), which may be after this returns.
    virtual void ShowQueueThen(std::function<void()> shown)
    {
        ShowQueue();
        shown();
    }
    virtual std::optional<int> QueueHead() = 0; // the first entry's id, as the list holds it
    virtual void HidePromo() = 0;               // the promo panel
    virtual bool PromoPanelShown() = 0;         // the panel's own flag, on a screen or not
    virtual bool PromoRunning() = 0;            // the idle promo is the room's state

    // Sound.
    virtual int SetMasterVolume(int volume) = 0; // the slider's position after it, 0 to 100
    virtual void SetVocal(bool on) = 0;
    // Key and tempo steps: 1 key down, 2 key back to normal, 3 key up, 4 slower, 5 tempo back
    // to normal, 6 faster.
    virtual void ChangeKeyOrTempo(int step) = 0;
    virtual void SetKey(int slider) = 0; // the key slider's value
    virtual int MicrophoneLevel() = 0;   // the level last sent to the audio processor
    virtual void SetMicrophoneLevel(int level) = 0;

    // The song search.
    virtual void SetSearchText(const QString& text) = 0;
    virtual void ClearSearchText() = 0;
    virtual void SetSearchGroup(int group) = 0;
    virtual void SetSearchField(bool byArtist) = 0; // by artist, else by title
    virtual void SetSearchMode(int mode) = 0;
    virtual void Search() = 0;           // with the text, field, mode and filters set
    virtual void SearchForNewMode() = 0; // as a change of mode searches: failures dropped

    // The controllers' traffic in the diagnostic strip and the window's caption.
    // The request's split replaces the server log; its code and argument are shown apart.
    virtual void ShowRequest(const QStringList& parts) = 0;
    virtual void ShowServerLines(const QStringList& lines) = 0; // appended to the server log
    // Requests that ended: their splits and history lines, in order; the code and argument
    // shown apart are emptied.
    virtual void ShowRequestEnds(const std::vector<RequestEnd>& ends) = 0;
    virtual void ShowRequestCount(int count) = 0;
};
