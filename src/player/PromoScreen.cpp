// The promo screen: the venue's pictures follow one another on the TV while no song plays.
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "platform/Pictures.h"
#include "platform/TimerControl.h"
#include "player/Tfplayer.h"
#include "shared/Failure.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

void Tfplayer::play_promo()
{
    // An id of 0 means that no song is on; the title and the other fields stay.
    playback.ClearSongId();
    panel->hide();
    LoggedStep(QStringLiteral("Play Promo "), [&] {
        EnableTimer(timerImage);
        timerwmp->clear();
        wmp->controls.stop();
        pnlpromo->show();
        playback.SetPromoShown(true);
    });
}

void Tfplayer::timerImageTimer()
{
    // The timer ends itself here, so whoever starts a song only has to clear the flag.
    if (!playback.PromoShown()) {
        timerImage->stop();
        return;
    }
    LoggedStep(QStringLiteral("Timer Change Image "), [&] {
        // Advancing before the load means a picture that fails is passed over at the next timeout.
        ++indeximage;
        if (indeximage == fileimagepromo.size())
            indeximage = 0;
        // With three files the index runs 0, 1, 2 and back to 0. An empty list has no valid index,
        // so the step ends here before the list is read.
        if (indeximage < 0 || indeximage >= fileimagepromo.size())
            throw Failure(QStringLiteral("List index out of bounds (%1)").arg(indeximage));
        LoadPicture(imgpromo, module.PromoFolder + QLatin1Char('/') + fileimagepromo[indeximage]);
    });
}
