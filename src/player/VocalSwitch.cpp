// The vocal switch: which of the song's two audio streams plays.
#include "platform/MediaPlayer.h"
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"
#include "shared/Failure.h"

#include <QPointer>

void Tfplayer::gantiVocal()
{
    // The player takes calls on the window thread only, so the switch is posted there: the
    // caller does not wait, and the stream fields are read when the switch runs.
    LoggedStep(QStringLiteral("Change Vocal "), [&] {
        const bool withVocal = playback.VocalWanted();
        QPointer<Tfplayer> window(this);
        PostToWindowThread(this, [window, withVocal] {
            if (!window)
                return;
            try {
                window->wmp->controls.setCurrentAudioLanguageIndex(
                    window->playback.AudioStream(withVocal));
            } catch (const std::exception&) {
                // No media open: the stream stays as it was.
            }
        });
    });
}
