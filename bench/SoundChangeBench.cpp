// How long a change takes to be heard: the key (IncPitch(100) through the page bridge) and the
// vocal switch (the second audio stream), in the player's media control beside libmpv used
// directly with the same rubberband filter (MpvAnchor), alternating, each writing its sound to
// a WAV file. A 440 Hz tone plays (the second stream 880 Hz); two seconds in the change is made;
// the delay is the song time from the position at the change to the first 20 ms window of the
// output with the new tone. Prints table rows (BenchRows.h) with the medians.
//
//   sound_change_bench [RUNS]
#include "BenchProgram.h"
#include "BenchRows.h"
#include "MpvAnchor.h"
#include "platform/MediaPlayer.h"
#include "platform/PageBridge.h"
#include "support/MediaFixtures.h"
#include "support/SoundAnalysis.h"
#include "support/TestPlayer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <mpv/client.h>
#include <stdexcept>

namespace {

const double kRaisedTone = 440.0 * std::pow(2.0, 100.0 / 1200.0);
constexpr double kSecondStreamTone = 880.0;

// Milliseconds of song time from `sent` to the first 20 ms with the tone; negative if never.
double DelayHeard(const QString& wav, double sent, double tone)
{
    const Sound sound = ReadWav(wav);
    for (double t = sent; t + 0.02 < sound.Seconds(); t += 0.005)
        if (std::abs(Frequency(sound, t, t + 0.02) - tone) < tone * 0.01)
            return (t - sent) * 1000.0;
    return -1;
}

enum class Change { Key, Vocal };

double PlayerDelay(const QString& song, const QString& page, const QString& wav, Change change)
{
    double sent = 0;
    {
        MediaPlayer player(nullptr, QStringLiteral("pcm:") + wav);
        player.resize(320, 240);
        PageBridge bridge(&player);
        bridge.Navigate(page);
        player.setURL(song);
        player.controls.play();
        if (!WaitUntil([&] { return player.controls.currentPosition() >= 2.0; }))
            throw std::runtime_error("the player did not play the tone");
        sent = player.controls.currentPosition();
        if (change == Change::Key)
            bridge.ExecScript(QStringLiteral("IncPitch(100)"));
        else
            player.controls.setCurrentAudioLanguageIndex(1);
        WaitUntil([&] { return player.playState() == MediaPlayer::Stopped; });
    } // the WAV file is complete once the output is closed
    return DelayHeard(wav, sent, change == Change::Key ? kRaisedTone : kSecondStreamTone);
}

double AnchorDelay(const QString& song, const QString& wav, Change change)
{
    double sent = 0;
    {
        MpvAnchor anchor("pcm:" + wav.toUtf8(), QSize(320, 240), /*pitchFilter=*/true);
        if (anchor.LoadToFirstFrame(song.toUtf8(), [](const uchar*) { return true; }) < 0 ||
            !anchor.PlayUntil(2.0))
            throw std::runtime_error("libmpv did not play the tone");
        mpv_get_property(anchor.Handle(), "time-pos", MPV_FORMAT_DOUBLE, &sent);
        if (change == Change::Key) {
            const QByteArray scale = QByteArray::number(kRaisedTone / 440.0, 'g', 17);
            const char* command[] = {"af-command", "pitch", "set-pitch", scale.constData(),
                                     nullptr};
            mpv_command(anchor.Handle(), command);
        } else {
            mpv_set_property_string(anchor.Handle(), "aid", "2");
        }
        anchor.PlayToEnd();
    } // the WAV file is complete once the output is closed
    return DelayHeard(wav, sent, change == Change::Key ? kRaisedTone : kSecondStreamTone);
}

} // namespace

int main(int argc, char* argv[])
{
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        QTemporaryDir work;
        const QString song =
            MakeKaraokeVideo(work.filePath(QStringLiteral("tone.mpg")), 6.0, 440, 880);
        const QString page = work.filePath(QStringLiteral("CaApi.htm"));
        if (QFile file(page); file.open(QIODevice::WriteOnly))
            file.write("<script>function IncPitch(c){} function SetPitch(c){}"
                       " function IncTempo(x){} function SetTempo(x){}</script>");
        if (song.isEmpty())
            throw std::runtime_error("ffmpeg could not make the tone");

        Samples playerKey, anchorKey, playerVocal, anchorVocal;
        for (int run = 0; run < runs; ++run) {
            const auto wav = [&](const char* name) {
                return work.filePath(QStringLiteral("%1-%2.wav").arg(QLatin1String(name)).arg(run));
            };
            playerKey.push_back(PlayerDelay(song, page, wav("player-key"), Change::Key));
            anchorKey.push_back(AnchorDelay(song, wav("anchor-key"), Change::Key));
            playerVocal.push_back(PlayerDelay(song, page, wav("player-vocal"), Change::Vocal));
            anchorVocal.push_back(AnchorDelay(song, wav("anchor-vocal"), Change::Vocal));
        }
        for (const Samples* delays : {&playerKey, &anchorKey, &playerVocal, &anchorVocal})
            if (Median(*delays) < 0)
                throw std::runtime_error("a change was never heard");
        PrintRow("key change heard (IncPitch(100))", Median(playerKey), Median(anchorKey), "ms",
                 1.5);
        PrintLimitRow("vocal switch heard (second stream)", Median(playerVocal),
                      Figure(Median(anchorVocal), "ms"), "ms", 150);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sound_change_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
