// One tick of the playback clock: the once-per-song work, the position and the end of the song.
#include "platform/MediaPlayer.h"
#include "player/Tfplayer.h"

#include <QLabel>
#include <QSlider>
#include <QSpinBox>

void Tfplayer::TimerTick()
{
    try {
        if (playback.OncePerSongWorkDue(wmp->controls.currentPosition())) {
            PlaylistView();
            gantiVocal();
            Chrono(2, 99); // every song starts in its own key
            Chrono(5, 99); // and at its own speed
            wmp->settings.setVolume(playback.Song().onVol);
            playback.FinishOncePerSongWork();
        }
        timerwmp->setText(wmp->controls.currentPositionString());

        const double duration = wmp->currentMedia.duration();
        const SongProgress progress =
            SongPlayback::Progress(duration, wmp->controls.currentPosition());
        ProgBar->setMinimum(0);
        ProgBar->setMaximum(progress.maximum);
        if (progress.maximum == 0)
            return;
        ProgBar->setValue(progress.position);
        SpinEdit4->setValue(progress.position);
        if (progress.ending)
            next_lagu();
    } catch (const std::exception&) {
        // A failed tick is dropped; the clock goes on.
    }
}
