// One tick of the playback clock: the once-per-song work, the position and the end of the song.
#include "data/CallText.h"
#include "platform/MediaPlayer.h"
#include "player/SongEnd.h"
#include "player/Tfplayer.h"

#include <QLabel>
#include <QSlider>
#include <QSpinBox>

void Tfplayer::TimerTick()
{
    try {
        const double p1 = wmp->controls.currentPosition();
        if (p1 > 0 && p1 < 5.0 && !bRem) {
            PlaylistView();
            gantiVocal();
            Chrono(2, 99); // every song starts in its own key
            Chrono(5, 99); // and at its own speed
            wmp->settings.setVolume(onVol);
            bRem = true;
            SpCall.Close();
            SpCall.SetCommandText(CallText::SavePopularSong(onIDLagu));
            SpCall.ExecProc();
            SpCall.Close();
        }
        timerwmp->setText(wmp->controls.currentPositionString());

        const double d = wmp->currentMedia.duration();
        const double p = wmp->controls.currentPosition();
        const int M = ProgressMaximum(d);
        ProgBar->setMinimum(0);
        ProgBar->setMaximum(M);
        if (M == 0)
            return;
        const int thumb = ProgressPosition(d, M, p);
        ProgBar->setValue(thumb);
        SpinEdit4->setValue(thumb);
        if (SongIsEnding(thumb, M))
            next_lagu();
    } catch (const std::exception&) {
        // A failed tick is dropped; the clock goes on.
    }
}
