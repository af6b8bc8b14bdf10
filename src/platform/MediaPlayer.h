#pragma once

#include "platform/AudioFilterTexts.h"
#include "platform/VideoOutputChoice.h"

#include <QString>
#include <QWidget>
#include <memory>

// The media player control of the TV area, on libmpv: a video area without controls of its own
// that plays one file at a time, stretched to its size, and reports its play state.
//
// The video is drawn one of two ways (MpvNativeVideo.h): by mpv on its own threads into a
// native window over the control, on an X11 display unless the software way is asked for; or
// by mpv into memory that the control paints (other platforms, the tests' offscreen one).
//
// Audio streams are numbered from 0 in the order the file holds them (index 0 is the first
// audio stream, which is mpv's audio track id 1). A song's two audio streams (with and without
// the guide vocal) are decoded at once and switched between without a pause; other streams are
// switched to by changing the stream being decoded.
class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    enum PlayState { Stopped = 1, Paused = 2, Playing = 3 };
    // Native: mpv's own window where the display allows it, else Software.
    enum class VideoPath { Native, Software };

    // audioOutput: an mpv audio output ("pulse", "null", ...); empty takes mpv's default.
    // "pcm:<file>" writes the sound to that WAV file instead (diagnostics and tests).
    // keyEngine: how the key filter works (AudioFilterTexts.h). videoOutput: mpv's outputs on
    // the native path (VideoOutputChoice.h).
    //
    // The TV is never left black by an output that fails: when the GPU output cannot start,
    // the file plays on X11 images and so does every later one; when a file's video finds no
    // output at all, the player starts again on the software path, at the same place of the
    // same file, and stays there. Each is said once, by VideoOutputFailed.
    explicit MediaPlayer(QWidget* parent = nullptr, const QString& audioOutput = QString(),
                         KeyEngine keyEngine = KeyEngine::Finer,
                         VideoPath videoPath = VideoPath::Native,
                         VideoOutputSetting videoOutput = VideoOutputSetting::Auto);
    ~MediaPlayer() override;

    // The file to play. Setting it opens the file without playing it (the player never starts
    // on its own); an empty text closes the media.
    void setURL(const QString& url);
    QString URL() const;

    class Controls {
    public:
        void play();
        void stop();
        void pause();
        double currentPosition() const; // seconds; 0 when nothing is open
        void setCurrentPosition(double seconds);
        QString currentPositionString() const; // "mm:ss", "00:00" when nothing plays
        int currentAudioLanguageIndex() const; // -1 when no audio stream plays
        // Safe from any thread (carried over to the window thread). An index the file does
        // not have, or no open media, changes nothing; the next file opens on its default.
        void setCurrentAudioLanguageIndex(int index);

    private:
        friend class MediaPlayer;
        explicit Controls(MediaPlayer& player)
            : player_(player)
        {
        }
        MediaPlayer& player_;
    };

    class Media {
    public:
        double duration() const; // seconds; 0 when nothing is open

    private:
        friend class MediaPlayer;
        explicit Media(MediaPlayer& player)
            : player_(player)
        {
        }
        MediaPlayer& player_;
    };

    class Settings {
    public:
        int volume() const; // 0-100
        void setVolume(int volume);
        bool mute() const;
        void setMute(bool mute);

    private:
        friend class MediaPlayer;
        explicit Settings(MediaPlayer& player)
            : player_(player)
        {
        }
        MediaPlayer& player_;
    };

    // The two audio streams a song switches between (with and without the guide vocal), for
    // the files set from now on: both are decoded together, so that a switch between them is
    // heard at once also in a file with more streams. Until it is called, a file with exactly
    // two streams switches that way. A stream that a file lacks: its first stream plays instead,
    // and the file's opening logs it once.
    void SetSongStreams(int first, int second);

    Controls controls{*this};
    Media currentMedia{*this};
    Settings settings{*this};

    PlayState playState() const;

    // Key and speed of what plays, changed live and kept across files until set again.
    // Pitch in cents (100 = one semitone up), held within -4800 to 4800; speed as a factor of
    // the normal speed (1.0), held within 0.01 to 100, with the song's pitch kept.
    void setPitchCents(double cents);
    double pitchCents() const;
    void setSpeed(double speed);
    double speed() const;

    // Opens the audio output again for the open file, after the sound server came back: mpv
    // drops a file's sound for good when its output's server goes away. Nothing open: nothing to
    // do, the next file opens an output of its own.
    void ReopenAudioOutput();

    // A position as currentPositionString writes it: "mm:ss", whole seconds cut off, minutes
    // past 59 counted on (125 minutes: "125:00").
    static QString PositionText(double seconds);

    // The way this player draws its video.
    VideoPath videoPath() const;
    // A widget of the same window that lies over the video and must stay visible there. On the
    // software path Qt paints it over the picture as over any widget; on the native path it
    // becomes a native window stacked above the video's, which shows what the widget and its
    // children paint, and black where they paint nothing (the video does not show through).
    void KeepAboveVideo(QWidget* cover);
    // A widget of the same window that lies over the video and lets it show through where it
    // paints nothing (a band of text over the picture). On the software path Qt paints it over
    // the picture; on the native path mpv blends what the widget paints into the video
    // (MpvWidgetOverlay.h), and the widget itself is kept off the screen. moving: a direct
    // child that moves at every step (the running text), drawn over its siblings; mpv is then
    // given the rest of the band as it was kept, with that child painted over it.
    void DrawOnVideo(QWidget* band, QWidget* moving = nullptr);

    // A note over the video for `milliseconds`, drawn by mpv itself (its OSD) in letters that
    // read across a room, on either video path; a new note replaces the one shown. It shows
    // while a file's video is on the screen, and lasts across files until its time is up.
    // Safe from any thread (carried over to the window thread).
    void ShowNote(const QString& text, int milliseconds);
    QString Note() const; // the note shown now; empty when none (window thread)

    // For diagnostics and tests: an mpv property as mpv writes it ("aid", "time-pos", ...);
    // empty when mpv does not have it now.
    QString mpvProperty(const char* name) const;

signals:
    // 1 stopped, 2 paused, 3 playing; always delivered on the window thread.
    void PlayStateChange(int NewState);
    // The file came to its end by itself after it had played, or broke off while playing
    // (failure says why; empty at a normal end), after the stopped state was reported. Never
    // after stop or a new URL.
    void MediaEnded(const QString& failure);
    // The file ended with an error before it ever played (it cannot be read, or is no media);
    // failure names the file and the reason. Reported instead of MediaEnded, after the stopped
    // state.
    void StartFailed(const QString& failure);
    // An output of the video failed and what the player does instead, with mpv's reason, in
    // one line for the room's log; once for each fallback.
    void VideoOutputFailed(const QString& line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
