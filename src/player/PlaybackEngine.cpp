// The playback engine: the head of the room's queue becomes the song on the TV.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "platform/TimerControl.h"
#include "player/Tfplayer.h"
#include "shared/Failure.h"
#include "shared/TruncText.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

// Refreshes the list first, so row 0 is the head of the queue as last read. PlaylistView swallows
// its own failures, and the rows shown earlier then decide. An empty list leads to the promo
// screen.
void Tfplayer::next_lagu()
{
    PlaylistView();
    if (lvPlaylist->count() >= 1) {
        try {
            const int entry = lvPlaylist->Tag(0);
            AddLog(QStringLiteral("berhasil play ") + QString::number(entry));
            // The stop has to come before the load: the 100 ms wait at the end of LoadSong gives
            // this stop time to settle.
            wmp->controls.stop();
            PlayingFromProcedure(CallText::SelectLaguFomPlaylist(entry, Sys_Room->text()));
        } catch (const std::exception&) {
        }
    } else {
        try {
            play_promo();
        } catch (const std::exception&) {
        }
    }
}

void Tfplayer::PlayingFromProcedure(const QString& CallSp)
{
    try {
        try {
            playback.LoadSong(CallSp);
            AddLog(QStringLiteral("sudah ambil data play"));
            JustPlay();
        } catch (...) {
            // A failed load or start also closes the dataset and refreshes the list; the rethrow
            // then lets the outer handler log the failure instead of passing it to the caller.
            playback.CloseSongCall();
            PlaylistView();
            throw;
        }
        playback.CloseSongCall();
        PlaylistView();
    } catch (const std::exception& failure) {
        AddLog(QStringLiteral("Playing From Procedure ") + FailureMessage(failure));
    }
}

// Needs the song fields that LoadSong has just filled in.
void Tfplayer::JustPlay()
{
    const std::optional<QString> file = playback.FindSongFile(Shared);
    if (!file) {
        // Found on none of the drives (with no drives at all, nothing happens).
        if (!Shared.isEmpty()) {
            play_promo();
            FrezeON();
        }
        return;
    }

    // With the flag off, timerImageTimer stops itself at its next timeout, so the timer needs no
    // stop here.
    playback.SetPromoShown(false);
    if (pnlpromo->isVisible())
        pnlpromo->hide();
    AddLog(QStringLiteral("harusnya sudah play"));
    wmp->setURL(*file);
    wmp->controls.play();
    // The song starts silent. TimerTick sets its own volume only after the vocal, key and speed
    // are in place.
    wmp->settings.setVolume(0);
    playback.NewSongStarted();
    const CurrentSong& song = playback.Song();
    LPlayNow->setText(TruncText(song.onJudul, 15) + QStringLiteral(" - ") +
                      TruncText(song.onArtis, 15));
    lbl01->setText(TruncText(song.onJudul, 5) + QStringLiteral(" - ") + TruncText(song.onArtis, 5));
    FrezeON();
}

// The player's state drives the clock: Playing starts it, while Paused and Stopped end it.
// Resuming after a pause therefore creates a new clock thread.
void Tfplayer::wmpPlayStateChange(int NewState)
{
    LoggedStep(QStringLiteral("WMP Playstate "), [&] {
        switch (NewState) {
        case MediaPlayer::Stopped:
            ProgBar->setValue(0);
            timerwmp->setText(QStringLiteral("00:00"));
            LPlayNow->setText(QStringLiteral("No Song"));
            LNextSong->setText(QStringLiteral("No Song"));
            playback.FinishClock();
            break;
        case MediaPlayer::Paused:
            playback.FinishClock();
            break;
        case MediaPlayer::Playing:
            playback.SongPlays();
            break;
        default:
            break;
        }
    });
}

void Tfplayer::SongStartFailed(const QString& failure)
{
    // True moves on to the next song in the queue; false shows the promo screen and leaves the
    // remaining entries untouched.
    if (playback.CountStartFailure()) {
        AddLog(QStringLiteral("WMP Playstate ") + failure);
        LoggedStep(QStringLiteral("WMP Playstate "), [this] { next_lagu(); });
        return;
    }
    // The files may be fine and the share unreadable: the rest of the queue waits for a person.
    AddLog(QStringLiteral("WMP Playstate ") + failure +
           QStringLiteral(" - the second song in a row that does not start: the queue is kept"));
    LoggedStep(QStringLiteral("WMP Playstate "), [this] { play_promo(); });
}

void Tfplayer::FrezeON()
{
    LoggedStep(QStringLiteral("FrezeON "), [&] {
        // Index 0 is "NOT ACTIVE". The -1 that SetSelectorIndex leaves for an unknown value takes
        // the other branch and hides the cover.
        if (Sys_Status->currentIndex() == 0) {
            pnlStanby->show();
            pnlStanby->raise();
            TmrHandle->stop();
            EnableTimer(timerChannel);
            // Both connections are closed while the room stands by; code that needs the database
            // calls module.Connected() first, as ReadRoomRecord does.
            module.AdoConn.Close();
            module.AdoAuthen.Close();
        } else {
            pnlStanby->hide();
            timerChannel->stop();
        }
    });
}
