#pragma once

#include "catalogue/RoomQueue.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class MediaPlayer;
class QLabel;
class QWidget;

// What the guests see on the TV of what they asked for and of what comes next:
// - a note over the video for two seconds after a controller changed the sound ("Vokal ON",
//   "Nada +2", "Tempo -1", "Volume 60", "Mic 40"), drawn by the media player itself;
// - the queue's next song ("Berikutnya: title - artist") over the first seconds of the promo
//   screen, when the queue has one: while the room waits for it, or after a controller stopped.
// Off, it shows neither. Window thread, but for the sound notes.
class TvNotes : public QObject {
public:
    static constexpr int kSoundNoteMs = 2000;
    static constexpr int kNextSongMs = 5000;

    // promoPanel: the promo screen's panel, which the next song is shown on while it is up.
    TvNotes(MediaPlayer& tv, QWidget* promoPanel, bool on);

    // The notes' texts. Key and tempo are the room's step counters, 5 for the song's own.
    static QString VocalText(bool on);
    static QString KeyText(int keyStep);
    static QString TempoText(int tempoStep);
    static QString VolumeText(int volume);
    static QString MicrophoneText(int level);
    static QString NextSongText(const NextSong& next);

    // A controller changed the sound; each shows its note with the value now in effect. Safe
    // from any thread.
    void VocalSwitched(bool on);
    void KeyChanged(int keyStep);
    void TempoChanged(int tempoStep);
    void VolumeChanged(int volume);
    void MicrophoneChanged(int level);

    // The queue's next song as the latest listing gave it (none: the queue is empty).
    void NextSongListed(const std::optional<NextSong>& next);
    // The next song's note as it shows now; empty when none.
    QString NextSongShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void SoundNote(const QString& text);
    void ShowNextSong();

    MediaPlayer& tv_;
    QPointer<QWidget> promoPanel_;
    QPointer<QLabel> nextSong_; // on the promo panel, which owns it
    const bool on_;
    std::optional<NextSong> next_;
    QBasicTimer nextSongTime_; // runs over the first seconds of the promo screen
};
