// The playback engine: the head of the room's queue becomes the song on the TV.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "platform/TimerControl.h"
#include "player/TTimerThread_wmp.h"
#include "player/Tfplayer.h"
#include "shared/DrivePaths.h"
#include "shared/Failure.h"
#include "shared/TruncText.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QThread>
#include <QTimer>

void Tfplayer::next_lagu()
{
    PlaylistView();
    if (lvPlaylist->count() >= 1) {
        try {
            const int entry = lvPlaylist->Tag(0);
            AddLog(QStringLiteral("berhasil play ") + QString::number(entry));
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
            module.Connected();
            SpCall.Close();
            SpCall.SetCommandText(CallSp);
            SpCall.Open();
            onPath = SpCall.FieldByName(QStringLiteral("path")).AsString();
            onJudul = SpCall.FieldByName(QStringLiteral("judul")).AsString();
            onArtis = SpCall.FieldByName(QStringLiteral("artis")).AsString();
            onIvoc = SpCall.FieldByName(QStringLiteral("voc")).AsInteger();
            onIxvoc = SpCall.FieldByName(QStringLiteral("xvoc")).AsInteger();
            onVol = SpCall.FieldByName(QStringLiteral("vol")).AsInteger();
            onIDLagu = SpCall.FieldByName(QStringLiteral("idlagu")).AsInteger();
            // The callers stopped the player just before; the 100 ms wait before a song starts
            // lets that stop settle before the next file is set.
            QThread::msleep(100);
            AddLog(QStringLiteral("sudah ambil data play"));
            JustPlay();
        } catch (...) {
            SpCall.Close();
            PlaylistView();
            throw;
        }
        SpCall.Close();
        PlaylistView();
    } catch (const std::exception& failure) {
        AddLog(QStringLiteral("Playing From Procedure ") + FailureMessage(failure));
    }
}

void Tfplayer::JustPlay()
{
    bool found = false;
    for (qsizetype i = 0; i < Shared.size() && !found; ++i) {
        oFthePath = Shared[i] + QStringLiteral(":\\") + onPath;
        const QFileInfo file(LocalDrivePath(module.DriveRoot, oFthePath));
        found = !file.filePath().isEmpty() && file.isFile();
        if (!found && i == Shared.size() - 1) {
            play_promo();
            FrezeON();
        }
    }
    if (!found)
        return;

    bpromo = false;
    if (pnlpromo->isVisible())
        pnlpromo->hide();
    AddLog(QStringLiteral("harusnya sudah play"));
    wmp->setURL(LocalDrivePath(module.DriveRoot, oFthePath));
    wmp->controls.play();
    wmp->settings.setVolume(0);
    bRem = false;
    bpause = false;
    LPlayNow->setText(TruncText(onJudul, 15) + QStringLiteral(" - ") + TruncText(onArtis, 15));
    lbl01->setText(TruncText(onJudul, 5) + QStringLiteral(" - ") + TruncText(onArtis, 5));
    FrezeON();
}

void Tfplayer::wmpPlayStateChange(int NewState)
{
    LoggedStep(QStringLiteral("WMP Playstate "), [&] {
        switch (NewState) {
        case MediaPlayer::Stopped:
            ProgBar->setValue(0);
            timerwmp->setText(QStringLiteral("00:00"));
            LPlayNow->setText(QStringLiteral("No Song"));
            LNextSong->setText(QStringLiteral("No Song"));
            FinishClockThread();
            break;
        case MediaPlayer::Paused:
            FinishClockThread();
            break;
        case MediaPlayer::Playing:
            startFailures_.SongPlayed();
            // A playing notification while a clock runs keeps that one: never two clocks.
            if (!FTimerThread)
                FTimerThread = std::make_unique<TTimerThread_wmp>(this, [this] { TimerTick(); });
            break;
        default:
            break;
        }
    });
}

void Tfplayer::SongStartFailed(const QString& failure)
{
    if (startFailures_.CountFailure()) {
        AddLog(QStringLiteral("WMP Playstate ") + failure);
        LoggedStep(QStringLiteral("WMP Playstate "), [this] { next_lagu(); });
        return;
    }
    // The files may be fine and the share unreadable: the rest of the queue waits for a person.
    AddLog(QStringLiteral("WMP Playstate ") + failure +
           QStringLiteral(" - the second song in a row that does not start: the queue is kept"));
    LoggedStep(QStringLiteral("WMP Playstate "), [this] { play_promo(); });
}

void Tfplayer::FinishClockThread()
{
    if (!FTimerThread)
        return;
    FTimerThread->FinishThreadExecution();
    FTimerThread.reset();
}

void Tfplayer::FrezeON()
{
    LoggedStep(QStringLiteral("FrezeON "), [&] {
        if (Sys_Status->currentIndex() == 0) {
            pnlStanby->show();
            pnlStanby->raise();
            TmrHandle->stop();
            EnableTimer(timerChannel);
            module.AdoConn.Close();
            module.AdoAuthen.Close();
        } else {
            pnlStanby->hide();
            timerChannel->stop();
        }
    });
}
