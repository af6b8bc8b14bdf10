// The controllers' command protocol: the frame every request goes through, room activation and
// standby, and the playback commands. Runs on the connection's thread; whatever touches the
// window runs on the window thread, either waited for (immediate) or queued (deferred).
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/LogListBox.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "platform/TimerControl.h"
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"
#include "remote/CommandArguments.h"
#include "shared/Failure.h"
#include "shared/LogLine.h"
#include "shared/ParseDelimited.h"
#include "wire/Message.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

// Whole seconds: the fraction cut off toward zero.
QString WholeSeconds(double seconds)
{
    return QString::number(qint64(std::trunc(seconds)));
}

} // namespace

void Tfplayer::OnExecuteRequest(const Message& request, Message& response)
{
    const QString command = request.ID;
    QueueServerLog(command);
    FRequestCount.fetch_add(1);
    MemLog.AppendLine(command);

    CommandRequest r;
    QString failure;
    bool answered = false;
    QStringList shownParts;
    try {
        if (command == QLatin1String("GO#"))
            RunOnWindowThread(this, [&] { RoomActivation(r); });
        if (command == QLatin1String("GI#"))
            RunOnWindowThread(this, [&] { RoomStandby(r); });

        // The parts replace LBMain in one step, so server lines never land between them. A
        // command without waits of its own runs in that same step, one hand-over in all.
        const QStringList parts = ParseDelimited(command, QStringLiteral("#"));
        const bool isRoomCommand =
            command == QLatin1String("GO#") || command == QLatin1String("GI#");
        static const QStringList waitingCodes{
            QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
            QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16"),
            QStringLiteral("20"), QStringLiteral("37"), QStringLiteral("39")};
        const bool waitsOnItsThread = waitingCodes.contains(parts.value(0));
        bool endsAtOnce = false;
        bool ran = false;
        // The status poll needs no window object: its split is shown with the request's end.
        const bool pollsStatus =
            parts.size() >= 2 && parts[0] == QLatin1String("38") && queuedRequestSteps_.load() == 0;
        if (pollsStatus) {
            r.argument = parts[1];
            r.answer = status_.Read().Answer();
            shownParts = parts;
            ran = true;
        } else {
            RunOnWindowThread(this, [&] {
                LBMain->ReplaceLines(parts);
                if (parts.size() < 2)
                    return;
                LB0->AppendLine(parts[0]);
                LB1->AppendLine(parts[1]);
                r.argument = parts[1];
                if (!isRoomCommand && !waitsOnItsThread) {
                    ran = true;
                    endsAtOnce = RunCommand(parts[0], r);
                }
            });
        }
        if (parts.size() < 2)
            throw Failure(QStringLiteral("List index out of bounds (1)"));
        if (!isRoomCommand && !ran)
            endsAtOnce = RunCommand(parts[0], r);
        if (!endsAtOnce) {
            MemLog.AppendLine(r.answer);
            response.ID = r.answer;
            if (!r.answer.isEmpty())
                response.Data.WriteText(QStringLiteral("String"), r.answer);
            answered = true;
        }
    } catch (const std::exception& error) {
        failure = FailureMessage(error);
        response.ID = r.answer;
    }

    // The history line and the caption's count need no answer from the window thread: they are
    // queued behind the request's own steps.
    QueueRequestEnd(FormatLogLine(QTime::currentTime(), r.logText), answered, shownParts);
    if (!failure.isNull())
        AddLog(QStringLiteral("ExecuteFromRequest ") + failure);
}

bool Tfplayer::RunCommand(const QString& code, CommandRequest& r)
{
    static const QStringList known = [] {
        QStringList codes;
        for (int c = 0; c <= 40; ++c)
            codes.append(QString::number(c));
        return codes;
    }();
    if (!known.contains(code)) {
        r.logText = QStringLiteral("Command not Valid");
        return false;
    }
    switch (code.toInt()) {
    case 1:
        PlayOrResume(r);
        return false;
    case 2:
        StopFromController(r);
        return false;
    case 3:
        RunOnWindowThread(this, [&] {
            savepause = LPlayNow->text();
            LPlayNow->setText(QStringLiteral("Pause"));
            LNextSong->setText(QStringLiteral("Pause"));
            wmp->controls.pause();
            playback.SetPaused(true);
        });
        r.answer = QStringLiteral("0#");
        r.logText = QStringLiteral("Pause From Controller");
        return false;
    case 4: {
        int song = 0;
        RunOnWindowThread(this, [&] { song = playback.Song().onIDLagu; });
        if (song == 0)
            return true;
        PostRequestStep([this, song] { PlaySong(song); });
        r.answer = QStringLiteral("4#") + QString::number(song);
        r.logText = QStringLiteral("Play From Controller");
        return false;
    }
    case 5:
    case 6: {
        const double step = code == QLatin1String("5") ? 10.0 : -10.0;
        RunOnWindowThread(this, [&] {
            wmp->controls.setCurrentPosition(wmp->controls.currentPosition() + step);
            r.answer = PositionAnswer();
        });
        r.logText = step > 0 ? QStringLiteral("Maju From Controller")
                             : QStringLiteral("Mundur From Controller");
        return false;
    }
    case 20:
        NextIfPromo(r);
        return false;
    case 22:
    case 23: {
        const bool mute = code == QLatin1String("23");
        RunOnWindowThread(this, [&] { wmp->settings.setMute(mute); });
        r.answer = QStringLiteral("99#");
        r.logText = mute ? QStringLiteral("unMute view From Controller")
                         : QStringLiteral("Mute view From Controller");
        return false;
    }
    case 33:
        RunOnWindowThread(this, [&] {
            r.answer = QStringLiteral("5#") + WholeSeconds(wmp->currentMedia.duration()) +
                       QLatin1Char('#') + QString::number(playback.Song().onIDLagu);
        });
        return false;
    case 34: {
        bool endsAtOnce = false;
        RunOnWindowThread(this, [&] {
            if (wmp->controls.currentPosition() < 1.0) {
                endsAtOnce = true;
                return;
            }
            wmp->controls.setCurrentPosition(IntegerArgument(r.argument));
            r.answer = PositionAnswer();
        });
        return endsAtOnce;
    }
    case 36:
        PostRequestStep([this] {
            wmp->controls.stop();
            JustPlay();
        });
        r.answer = QStringLiteral("99#");
        return false;
    case 37: {
        RunOnWindowThread(this, [&] {
            PlaylistView();
            pnlpromo->hide();
        });
        if (const std::optional<int> song = DecimalInteger(r.argument))
            PostRequestStep([this, song = *song] { PlaySong(song); });
        // The posted step gets 100 ms to load the song, so the answer names the song now loaded.
        QThread::msleep(100);
        RunOnWindowThread(this, [&] {
            r.answer = QStringLiteral("4#") + QString::number(playback.Song().onIDLagu);
        });
        r.logText = QStringLiteral("Play From Controller");
        return false;
    }
    case 38:
        // Behind queued steps: answered once they have run, from the status they left.
        RunOnWindowThread(this, [&] {
            PublishStatus();
            r.answer = status_.Read().Answer();
        });
        return false;
    default:
        RunSearchSoundCommand(code.toInt(), r);
        return false;
    }
}

QString Tfplayer::PositionAnswer() const
{
    return QStringLiteral("7#") + WholeSeconds(wmp->controls.currentPosition()) + QLatin1Char('#') +
           WholeSeconds(wmp->currentMedia.duration());
}

void Tfplayer::RoomActivation(CommandRequest& r)
{
    const RoomRecord record = ReadRoomRecord();
    lbluser->setText(record.user);
    sjam = record.jam;
    sdur = record.durasi;
    suser = record.user;
    SpCall.Close();
    EnableTimer(TmrHandle);
    FrezeON();
    r.logText = QStringLiteral("Room di aktif kan");
    if (playback.PromoShown()) {
        barVol->setValue(module.iVolAwal);
        r.answer = QStringLiteral("1#") + QString::number(barVol->value()) + QLatin1Char(';') +
                   QString::number(module.micDefault) + QStringLiteral(";0");
    } else {
        r.answer = QStringLiteral("1#") + QString::number(barVol->value()) + QLatin1Char(';') +
                   QString::number(volMic) + QStringLiteral(";1");
    }
    volMic = module.micDefault;
    CurrentSearch();
    // The audio processor starts from the default microphone level and the first preset.
    try {
        module.SendMicrophoneLevel(volMic, QString::number(volMic));
        module.SendEffectPreset(1, 1);
    } catch (const std::exception&) {
    }
}

void Tfplayer::RoomStandby(CommandRequest& r)
{
    Sys_Status->setCurrentIndex(0);
    FrezeON();
    r.logText = QStringLiteral("Room di Stanby kan");
    r.answer = QStringLiteral("99#");
    Sys_PlayersChange();
    TmrHandle->stop();
}

void Tfplayer::PlayOrResume(CommandRequest& r)
{
    try {
        if (!DecimalInteger(r.argument))
            return;
        bool resumed = false;
        RunOnWindowThread(this, [&] {
            if (!playback.Paused())
                return;
            resumed = true;
            LPlayNow->setText(savepause);
            wmp->controls.play();
            playback.SetPaused(false);
            PlaylistView();
            r.answer = QStringLiteral("8#") + QString::number(ProgBar->value());
        });
        if (resumed) {
            r.logText = QStringLiteral("Perintah dari pause play #1");
            return;
        }
        const int song = *DecimalInteger(r.argument);
        PostRequestStep([this, song] { PlaySong(song); });
        r.answer = QStringLiteral("4#") + r.argument;
        r.logText = QStringLiteral("Perintah play #1");
    } catch (const std::exception&) {
    }
}

void Tfplayer::StopFromController(CommandRequest& r)
{
    r.logText = QStringLiteral("Stop From Controller");
    RunOnWindowThread(this, [&] { PlaylistView(); });
    try {
        RunOnWindowThread(this, [&] {
            if (r.argument != QLatin1String("a") || lvPlaylist->count() == 0) {
                r.answer = QStringLiteral("0#");
                play_promo();
                return;
            }
            r.answer = QStringLiteral("4#") + QString::number(lvPlaylist->Tag(0));
        });
        if (r.answer.startsWith(QLatin1String("4#")))
            PostRequestStep([this] { PlayFirstPlaylistEntry(); });
    } catch (const std::exception&) {
    }
}

void Tfplayer::NextIfPromo(CommandRequest& r)
{
    try {
        RunOnWindowThread(this, [&] { PlaylistView(); });
        // The same 100 ms wait as before a song starts, so that the queue refreshed above is the
        // one the promo check reads.
        QThread::msleep(100);
        bool playFirst = false;
        RunOnWindowThread(this, [&] {
            // The panel's own flag: the promo counts as showing also while the window is not
            // on a screen.
            if (!pnlpromo->isHidden() && lvPlaylist->count() >= 1) {
                r.answer = QStringLiteral("4#") + QString::number(lvPlaylist->Tag(0));
                playFirst = true;
            } else {
                r.answer = playback.PromoShown() ? QStringLiteral("0#") : QStringLiteral("6#");
            }
        });
        if (playFirst)
            PostRequestStep([this] { PlayFirstPlaylistEntry(); });
    } catch (const std::exception&) {
    }
}

void Tfplayer::PlaySong(int song)
{
    wmp->controls.stop();
    PlayingFromProcedure(CallText::SelectLagu(song));
}

void Tfplayer::PlayFirstPlaylistEntry()
{
    wmp->controls.stop();
    // The playlist may have emptied since the step was posted: with no entry left there is
    // nothing to select, and the promo screen comes up as after the last song.
    if (lvPlaylist->count() == 0) {
        play_promo();
        return;
    }
    PlayingFromProcedure(CallText::SelectLaguFomPlaylist(lvPlaylist->Tag(0), Sys_Room->text()));
}
