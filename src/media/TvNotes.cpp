/*
 * Shows short notes on the TV: sound changes go to the media player as timed text, and the next
 * song appears in a label laid over the promo panel. The panel's Show and Hide events, seen
 * through the event filter, start and stop the timer that limits the label's time. A new listing
 * is stored at once and drawn only while that timer runs.
 */
#include "media/TvNotes.h"

#include "media/KeyTempo.h"
#include "platform/MediaPlayer.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTimerEvent>
#include <QWidget>

namespace {

// The next song's band across the bottom of the promo screen: letters that read from the far
// end of the room over any picture.
constexpr int kBandHeight = 96;
constexpr int kBandMargin = 24; // below the band, and the text's margin on either side
constexpr int kBandFontPixels = 44;

// Zero stays bare and a negative number brings its own minus: 2 gives "+2", 0 gives "0", -1 gives
// "-1".
QString Signed(int steps)
{
    return steps > 0 ? QStringLiteral("+%1").arg(steps) : QString::number(steps);
}

} // namespace

TvNotes::TvNotes(MediaPlayer& tv, QWidget* promoPanel, bool on)
    : tv_(tv)
    , promoPanel_(promoPanel)
    , on_(on)
{
    // Without the label and the event filter the timer never starts, so nextSong_ stays null and
    // the later calls have nothing to draw.
    if (!on_ || !promoPanel)
        return;
    auto* band = new QLabel(promoPanel);
    band->setObjectName(QStringLiteral("nextSongNote"));
    band->setTextFormat(Qt::PlainText); // titles come from the catalogue as they were typed
    band->setAlignment(Qt::AlignCenter);
    band->setStyleSheet(QStringLiteral("#nextSongNote { background: rgba(0, 0, 0, 170); color: "
                                       "white; padding: 0 %1px; }")
                            .arg(kBandMargin));
    QFont font = band->font();
    font.setPixelSize(kBandFontPixels);
    font.setBold(true);
    band->setFont(font);
    band->hide();
    nextSong_ = band;
    promoPanel->installEventFilter(this);
}

QString TvNotes::VocalText(bool on)
{
    return on ? QStringLiteral("Vokal ON") : QStringLiteral("Vokal OFF");
}

// Shows the distance from the normal step 5: a counter of 7 reads "Nada +2", 5 reads "Nada 0".
QString TvNotes::KeyText(int keyStep)
{
    return QStringLiteral("Nada ") + Signed(keyStep - KeyTempo::NormalStep);
}

QString TvNotes::TempoText(int tempoStep)
{
    return QStringLiteral("Tempo ") + Signed(tempoStep - KeyTempo::NormalStep);
}

QString TvNotes::VolumeText(int volume)
{
    return QStringLiteral("Volume %1").arg(volume);
}

QString TvNotes::MicrophoneText(int level)
{
    return QStringLiteral("Mic %1").arg(level);
}

QString TvNotes::NextSongText(const NextSong& next)
{
    return QStringLiteral("Berikutnya: ") + next.title + QStringLiteral(" - ") + next.artist;
}

void TvNotes::VocalSwitched(bool on)
{
    SoundNote(VocalText(on));
}

void TvNotes::KeyChanged(int keyStep)
{
    SoundNote(KeyText(keyStep));
}

void TvNotes::TempoChanged(int tempoStep)
{
    SoundNote(TempoText(tempoStep));
}

void TvNotes::VolumeChanged(int volume)
{
    SoundNote(VolumeText(volume));
}

void TvNotes::MicrophoneChanged(int level)
{
    SoundNote(MicrophoneText(level));
}

void TvNotes::SoundNote(const QString& text)
{
    // Touches no widget and only reads the constant on_, as the callers may be on other threads.
    if (on_)
        tv_.ShowNote(text, kSoundNoteMs);
}

void TvNotes::NextSongListed(const std::optional<NextSong>& next)
{
    next_ = next;
    // A listing that comes back over the first seconds of the promo screen shows at once.
    if (nextSongTime_.isActive())
        ShowNextSong();
}

QString TvNotes::NextSongShown() const
{
    // isHidden tells the label's own state, whether or not the panel is on screen. The text is the
    // shortened one if the title did not fit.
    return nextSong_ && !nextSong_->isHidden() ? nextSong_->text() : QString();
}

void TvNotes::ShowNextSong()
{
    if (!nextSong_ || !promoPanel_)
        return;
    // The timer keeps running, so a song listed before it ends still appears.
    if (!next_) {
        nextSong_->hide();
        return;
    }
    // Worked out at each showing, since the panel's size may have changed. On a 1920 by 1080 panel
    // the band starts at 960 and the text gets 1872 pixels.
    const QRect band(0, promoPanel_->height() - kBandHeight - kBandMargin, promoPanel_->width(),
                     kBandHeight);
    nextSong_->setGeometry(band);
    const QString text = NextSongText(*next_);
    nextSong_->setText(QFontMetrics(nextSong_->font())
                           .elidedText(text, Qt::ElideRight, band.width() - 2 * kBandMargin));
    nextSong_->raise();
    nextSong_->show();
}

bool TvNotes::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == promoPanel_) {
        if (event->type() == QEvent::Show) {
            // Started even when no song is known, so that a listing arriving within the time can
            // still show; it must run before such a listing comes.
            nextSongTime_.start(kNextSongMs, Qt::PreciseTimer, this);
            ShowNextSong();
        } else if (event->type() == QEvent::Hide) {
            // Stopped so that a late listing draws nothing on a hidden panel.
            nextSongTime_.stop();
            if (nextSong_)
                nextSong_->hide();
        }
    }
    // The panel's events are only observed and still reach it.
    return QObject::eventFilter(watched, event);
}

void TvNotes::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != nextSongTime_.timerId())
        return QObject::timerEvent(event);
    // A QBasicTimer repeats until stopped; this makes it fire once per showing.
    nextSongTime_.stop();
    if (nextSong_)
        nextSong_->hide();
}
