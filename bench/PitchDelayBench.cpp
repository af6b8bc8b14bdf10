// The delay from a key statement to the changed key in the sound that comes out: a 440 Hz tone
// plays with its output written to a WAV file; two seconds in, the page gets IncPitch(100); the
// delay is the time in the output from the position at the statement to the first 20 ms window
// whose tone is a semitone up (466.16 Hz within 1%). Prints the median over several runs, in
// milliseconds of the song's time.
//
//   pitch_delay_bench [RUNS]
#include "platform/MediaPlayer.h"
#include "platform/PageBridge.h"
#include "support/MediaFixtures.h"
#include "support/SoundAnalysis.h"
#include "support/TestPlayer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir work;
    const QString tone = MakeKaraokeVideo(work.filePath(QStringLiteral("tone.mpg")), 6.0, 440, 440);
    const QString page = work.filePath(QStringLiteral("CaApi.htm"));
    if (QFile file(page); file.open(QIODevice::WriteOnly))
        file.write("<script>function IncPitch(c){} function SetPitch(c){}"
                   " function IncTempo(x){} function SetTempo(x){}</script>");

    std::vector<double> delays;
    for (int run = 0; run < runs; ++run) {
        const QString wav = work.filePath(QStringLiteral("out%1.wav").arg(run));
        MediaPlayer player(nullptr, QStringLiteral("pcm:") + wav);
        player.resize(320, 240);
        PageBridge bridge(&player);
        bridge.Navigate(page);
        player.setURL(tone);
        player.controls.play();
        if (!WaitUntil([&] { return player.controls.currentPosition() >= 2.0; })) {
            std::fprintf(stderr, "the tone did not play\n");
            return 1;
        }
        const double sent = player.controls.currentPosition();
        bridge.ExecScript(QStringLiteral("IncPitch(100)"));
        WaitUntil([&] { return player.playState() == MediaPlayer::Stopped; });
        const Sound sound = ReadWav(wav);
        const double target = 440.0 * std::pow(2.0, 100.0 / 1200.0);
        for (double t = sent; t + 0.02 < sound.Seconds(); t += 0.005) {
            if (std::abs(Frequency(sound, t, t + 0.02) - target) < target * 0.01) {
                delays.push_back((t - sent) * 1000.0);
                break;
            }
        }
    }
    if (delays.empty()) {
        std::fprintf(stderr, "the key never changed\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("pitch delay: %.0f ms median of %zu runs (min %.0f, max %.0f)\n",
                delays[delays.size() / 2], delays.size(), delays.front(), delays.back());
    return 0;
}
