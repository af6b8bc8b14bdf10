// The window's side of the controllers: what they may do to the room, done with the window's own
// handlers and controls, and the status that the window pushes for the status poll ("38").
// Everything here runs on the window thread; `remote` decides when.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/LogListBox.h"
#include "platform/MediaPlayer.h"
#include "platform/Pictures.h"
#include "platform/SmoothListBox.h"
#include "platform/TimerControl.h"
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

// The room's session.

RoomActivation Tfplayer::Activate(const RoomRecord& record)
{
    ++roomRecordReads; // a poll on its way shows nothing older over this record
    ShowRoomRecord(record);
    lbluser->setText(record.user);
    sjam = record.jam;
    sdur = record.durasi;
    suser = record.user;
    EnableTimer(TmrHandle);
    FrezeON();
    // During the promo the room starts from the start volume and reports the default microphone
    // level; during a song it reports the level in use.
    RoomActivation activation;
    activation.promoShowed = playback.PromoShown();
    if (playback.PromoShown()) {
        barVol->setValue(module.iVolAwal);
        activation.microphone = module.micDefault;
    } else {
        activation.microphone = volMic;
    }
    activation.volume = barVol->value();
    volMic = module.micDefault;
    return activation;
}

void Tfplayer::Standby()
{
    Sys_Status->setCurrentIndex(0);
    FrezeON();
    Sys_PlayersChange();
    TmrHandle->stop();
}

// Playback.

void Tfplayer::Pause()
{
    savepause = LPlayNow->text();
    LPlayNow->setText(QStringLiteral("Pause"));
    LNextSong->setText(QStringLiteral("Pause"));
    wmp->controls.pause();
    playback.SetPaused(true);
}

std::optional<int> Tfplayer::Resume()
{
    if (!playback.Paused())
        return std::nullopt;
    LPlayNow->setText(savepause);
    wmp->controls.play();
    playback.SetPaused(false);
    PlaylistView();
    return ProgBar->value();
}

void Tfplayer::PlaySong(int song)
{
    playback.SupersedeTake(); // the controller's choice plays, not a queue entry still on its way
    wmp->controls.stop();
    PlayingFromProcedure(CallText::SelectLagu(song));
}

void Tfplayer::PlayQueueHead()
{
    if (playback.TakingEntry())
        return; // the head of the queue is on its way already
    wmp->controls.stop();
    // The playlist may have emptied since the step was posted: with no entry left there is
    // nothing to select, and the promo screen comes up as after the last song.
    if (lvPlaylist->count() == 0) {
        play_promo();
        return;
    }
    const int take = playback.BeginTake();
    ShowPromoWhileTaking(take);
    TakeQueueEntry(take, lvPlaylist->Tag(0));
}

void Tfplayer::PlayWhatIsWaiting()
{
    playback.SupersedeTake();
    playback.SetOrigin(SongOrigin::Controller);
    wmp->controls.stop();
    JustPlay();
}

void Tfplayer::StopToPromo()
{
    // A controller stopped the room: neither a queue entry on its way nor a wait for the
    // database starts the queue again behind its back.
    playback.SupersedeTake();
    playback.Retry().End();
    play_promo();
}

PlaybackPosition Tfplayer::Position()
{
    return {wmp->controls.currentPosition(), wmp->currentMedia.duration()};
}

PlaybackPosition Tfplayer::SeekBy(double seconds)
{
    wmp->controls.setCurrentPosition(wmp->controls.currentPosition() + seconds);
    return Position();
}

PlaybackPosition Tfplayer::SeekTo(int seconds)
{
    wmp->controls.setCurrentPosition(seconds);
    return Position();
}

void Tfplayer::SetMuted(bool muted)
{
    wmp->settings.setMute(muted);
}

PlaybackStatus Tfplayer::Status()
{
    return StatusWithLength(wmp->currentMedia.duration());
}

PlaybackStatus Tfplayer::StatusWithLength(double mediaLength)
{
    const int key = keyTempo ? keyTempo->Pitch() : 0; // none before the TV area is made
    return {
        playback.Song().onIDLagu, ProgBar->maximum(), ProgBar->value(), volMic, mediaLength, key};
}

// The queue and the promo.

void Tfplayer::ShowQueue()
{
    PlaylistView();
}

void Tfplayer::ShowQueueThen(std::function<void()> shown)
{
    PlaylistView([shown = std::move(shown)](const QueueListing&) { shown(); });
}

std::optional<int> Tfplayer::QueueHead()
{
    if (lvPlaylist->count() == 0)
        return std::nullopt;
    return lvPlaylist->Tag(0);
}

void Tfplayer::HidePromo()
{
    pnlpromo->hide();
}

bool Tfplayer::PromoPanelShown()
{
    return !pnlpromo->isHidden();
}

bool Tfplayer::PromoRunning()
{
    return playback.PromoShown();
}

// Sound.

int Tfplayer::SetMasterVolume(int volume)
{
    barVol->setValue(volume); // the slider keeps itself within 0 to 100
    tvNotes->VolumeChanged(barVol->value());
    return barVol->value();
}

void Tfplayer::SetVocal(bool on)
{
    playback.SetVocalWanted(on);
    gantiVocal();
    tvNotes->VocalSwitched(on);
}

void Tfplayer::ChangeKeyOrTempo(int step)
{
    Chrono(step, 99);
    if (step <= 3)
        tvNotes->KeyChanged(keyTempo->Pitch());
    else
        tvNotes->TempoChanged(keyTempo->Tempo());
}

void Tfplayer::SetKey(int slider)
{
    Chrono(0, slider);
    tvNotes->KeyChanged(keyTempo->Pitch());
}

int Tfplayer::MicrophoneLevel()
{
    return volMic;
}

void Tfplayer::SetMicrophoneLevel(int level)
{
    volMic = level;
    tvNotes->MicrophoneChanged(level);
}

// The song search.

void Tfplayer::SetSearchText(const QString& text)
{
    edtcari->setText(text);
}

void Tfplayer::ClearSearchText()
{
    edtcari->clear();
}

void Tfplayer::SetSearchGroup(int group)
{
    pSiGol = group;
}

void Tfplayer::SetSearchField(bool byArtist)
{
    LoadPicture(imgtitsing,
                module.FullPath + (byArtist ? QStringLiteral("\\tools\\gambar\\switch1.jpg")
                                            : QStringLiteral("\\tools\\gambar\\switch.jpg")));
    cbtitsing->setCurrentIndex(byArtist ? 0 : 1);
}

void Tfplayer::SetSearchMode(int mode)
{
    cbMode->setCurrentIndex(mode);
}

void Tfplayer::Search()
{
    CurrentSearch();
}

void Tfplayer::SearchForNewMode()
{
    cbModeChange();
}

// The controllers' traffic.

void Tfplayer::ShowRequest(const QStringList& parts)
{
    LBMain->ReplaceLines(parts);
    if (parts.size() < 2)
        return;
    LB0->AppendLine(parts[0]);
    LB1->AppendLine(parts[1]);
}

void Tfplayer::ShowServerLines(const QStringList& lines)
{
    for (const QString& line : lines)
        LBMain->AppendLine(line);
}

void Tfplayer::ShowRequestEnds(const std::vector<RequestEnd>& ends)
{
    for (const RequestEnd& end : ends) {
        if (!end.shownParts.isEmpty())
            LBMain->ReplaceLines(end.shownParts);
        LbHistory->PrependLine(end.historyLine);
    }
    // A shown split's code and argument would go to LB0 and LB1 here, to be emptied at once.
    LB0->clear();
    LB1->clear();
}

void Tfplayer::ShowRequestCount(int count)
{
    setWindowTitle(QStringLiteral("%1 requests processed").arg(count));
}

// The commands that only read the room (the status poll "38", the song's length "33", the key
// after a key step) are answered on their connection threads, without a hand-over, from a
// snapshot that the window publishes at the end of each step: after every hand-over from another
// thread (before the waiting thread goes on) and whenever its event loop comes round (a clock
// tick, a media event or a timer has run). A step is never seen half done: a song start that sets
// the song's id, waits and then finds no file shows no poll that id. Steps that requests left
// queued on the window thread still come first.
//
// The media's length is asked of the media player only where it can have changed (after a
// hand-over, or when the play state changed), not each time the loop comes round.

void Tfplayer::PublishStatusAtEachStep()
{
    PublishStatus(true);
    SetHandOverEnd([this] { PublishStatus(true); });
    // The loop comes round between the events it delivers: when it is about to wait for more,
    // and when it wakes (also in the short loops that tests and the window's end run).
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        const auto eachTurn = [this] { PublishStatus(false); };
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, eachTurn);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, eachTurn);
    }
}

void Tfplayer::PublishStatus(bool readLength)
{
    const int state = wmp->playState();
    if (readLength || state != publishedPlayState) {
        publishedPlayState = state;
        publishedLength = wmp->currentMedia.duration();
    }
    remote.PublishStatus(StatusWithLength(publishedLength));
}
