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

namespace {

const QString kSongStartContext = QStringLiteral("Playing From Procedure ");
const QString kPlayStateContext = QStringLiteral("WMP Playstate ");

// A listing or a take of the queue's head that the server is slow to answer leaves no black TV:
// the promo screen shows after this long.
constexpr int kPromoWhileTakingMs = 1000;

} // namespace

void Tfplayer::next_lagu()
{
    if (playback.TakingEntry())
        return; // the head of the queue is on its way already
    // The queue is listed off the window thread; the room moves on when the listing is back.
    const int take = playback.BeginTake();
    ShowPromoWhileTaking(take);
    PlaylistView([this, take](const QueueListing& queue) { MoveOnInQueue(take, queue); });
}

void Tfplayer::MoveOnInQueue(int take, const QueueListing& queue)
{
    if (!playback.StillTaking(take))
        return; // a controller chose what plays meanwhile
    // A listing that failed leaves the list as it was: the room goes on with the head it shows.
    if (lvPlaylist->count() >= 1) {
        try {
            const int entry = lvPlaylist->Tag(0);
            AddLog(QStringLiteral("berhasil play ") + QString::number(entry));
            wmp->controls.stop();
            TakeQueueEntry(take, entry);
        } catch (const std::exception&) {
            playback.EndTake(take);
        }
        return;
    }
    playback.EndTake(take);
    try {
        play_promo();
    } catch (const std::exception&) {
    }
    // The list may be empty only because the server did not answer: the queue is not known to
    // be empty, and the room tries it again once the server answers.
    if (queue.unanswered)
        QueueStartUnanswered(queue.failure);
}

void Tfplayer::TakeQueueEntry(int take, int entry)
{
    // Taking an entry from the queue waits for the server as long as a stall may last, so it
    // runs off the window thread; the song starts when its record comes back.
    playback.TakeEntry(take, entry, Sys_Room->text(),
                       [this](const TakenEntry& taken) { QueueEntryTaken(taken); });
}

void Tfplayer::ShowPromoWhileTaking(int take)
{
    QTimer::singleShot(kPromoWhileTakingMs, this, [this, take] {
        if (playback.StillTaking(take))
            play_promo();
    });
}

void Tfplayer::QueueEntryTaken(const TakenEntry& taken)
{
    if (taken.superseded) {
        AddLog(kSongStartContext + QStringLiteral("entry %1 (song %2) came from the queue after a "
                                                  "controller chose what plays: not played")
                                       .arg(taken.entry)
                                       .arg(taken.song.onIDLagu));
        return;
    }
    playback.UseTakenSong(taken.song);
    playback.SetOrigin(SongOrigin::Queue);
    if (!taken.failure.isEmpty()) {
        if (taken.noAnswer) {
            QueueStartUnanswered(taken.failure);
            return;
        }
        PlaylistView();
        AddLog(kSongStartContext + taken.failure);
        play_promo();
        return;
    }
    try {
        AddLog(QStringLiteral("sudah ambil data play"));
        JustPlay();
    } catch (const std::exception& failure) {
        PlaylistView();
        AddLog(kSongStartContext + FailureMessage(failure));
        play_promo();
        return;
    }
    PlaylistView();
}

void Tfplayer::QueueStartUnanswered(const QString& failure)
{
    // Once per outage: the looks at the server that follow are silent until it answers.
    const bool active = Sys_Status->currentIndex() != 0;
    if (active && playback.Retry().Begin())
        AddLog(kSongStartContext + failure +
               QStringLiteral(" - the database does not answer: the room tries its queue again "
                              "every %1 s")
                   .arg(QueueRetry::kIntervalMs / 1000));
    else
        AddLog(kSongStartContext + failure);
    play_promo();
}

void Tfplayer::QueueRetryTimer()
{
    QueueRetry& retry = playback.Retry();
    // The room went on standby, or a controller started a song: the room goes on from there.
    if (Sys_Status->currentIndex() == 0 || !playback.PromoShown()) {
        retry.End();
        return;
    }
    if (retry.Looking() || playback.TakingEntry())
        return;
    retry.SetLooking(true);
    playback.LookAtQueue(Sys_Room->text(),
                         [this](std::optional<int> entries) { QueueLooked(entries); });
}

void Tfplayer::QueueLooked(std::optional<int> entries)
{
    QueueRetry& retry = playback.Retry();
    retry.SetLooking(false);
    if (!entries || !retry.Waiting())
        return; // still silent, or the wait ended meanwhile
    const qint64 waited = retry.WaitedSeconds();
    retry.End();
    if (Sys_Status->currentIndex() == 0 || !playback.PromoShown())
        return;
    const QString answered =
        kSongStartContext + QStringLiteral("the database answers again after %1 s: ").arg(waited);
    if (*entries == 0) {
        AddLog(answered + QStringLiteral("the queue is empty"));
        PlaylistView();
        return;
    }
    AddLog(answered + QStringLiteral("the room goes on with its queue"));
    LoggedStep(kPlayStateContext, [this] { next_lagu(); });
}

void Tfplayer::PlayingFromProcedure(const QString& CallSp)
{
    playback.SetOrigin(SongOrigin::Controller);
    try {
        try {
            playback.LoadSong(CallSp);
            AddLog(QStringLiteral("sudah ambil data play"));
            JustPlay();
        } catch (const std::exception&) {
            playback.CloseSongCall();
            PlaylistView();
            throw;
        }
        playback.CloseSongCall();
        PlaylistView();
    } catch (const std::exception& failure) {
        AddLog(kSongStartContext + FailureMessage(failure));
        // The caller stopped the player: the promo screen, never a black TV.
        play_promo();
    }
}

void Tfplayer::JustPlay()
{
    const std::optional<QString> file = playback.FindSongFile(Shared);
    if (!file) {
        // With no drives at all there is nothing to try, and nothing else happens.
        if (Shared.isEmpty()) {
            AddLog(kSongStartContext + playback.OnNoDrive(Shared));
            return;
        }
        SongDidNotStart(kSongStartContext, playback.OnNoDrive(Shared), false);
        FrezeON();
        return;
    }

    playback.SetPromoShown(false);
    if (pnlpromo->isVisible())
        pnlpromo->hide();
    AddLog(QStringLiteral("harusnya sudah play"));
    wmp->SetSongStreams(playback.AudioStream(true), playback.AudioStream(false));
    wmp->setURL(*file);
    wmp->controls.play();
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
    SongDidNotStart(kPlayStateContext, failure, false);
}

void Tfplayer::SongEndedByItself(const QString& failure)
{
    // A file that ends within a second of starting to play did not really start: counted as
    // such, or a queue of such files would be gone within seconds.
    if (playback.EndedWithinASecond()) {
        SongDidNotStart(
            kPlayStateContext,
            failure.isEmpty()
                ? QStringLiteral("\"%1\" ended within a second of play").arg(playback.SongFile())
                : failure,
            true);
        return;
    }
    // A song that ends by itself before its clock moved on (a cut or damaged file, one of
    // unknown length) would leave the TV dark: the room goes on with its queue as at the end of
    // a song, and the log says why a file broke off.
    if (!failure.isEmpty())
        AddLog(kPlayStateContext + failure);
    LoggedStep(kPlayStateContext, [this] { next_lagu(); });
}

void Tfplayer::SongDidNotStart(const QString& context, const QString& reason, bool endedEarly)
{
    const bool goOn = endedEarly ? playback.CountEarlyEnd() : playback.CountStartFailure();
    // A controller's song that does not start leaves the queue to the controllers.
    if (playback.Origin() == SongOrigin::Controller) {
        AddLog(context + reason);
        LoggedStep(context, [this] { play_promo(); });
        return;
    }
    if (goOn) {
        AddLog(context + reason);
        LoggedStep(context, [this] { next_lagu(); });
        return;
    }
    // The files may be fine and the share unreadable: the rest of the queue waits for a person.
    AddLog(context + reason +
           QStringLiteral(" - the second song in a row that does not start: the queue is kept"));
    LoggedStep(context, [this] { play_promo(); });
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
