// How long a change takes to be heard: the key (IncPitch(100) through the page bridge) and the
// vocal switch (the second audio stream), in the player's media control beside libmpv used
// directly with the same key filter (MpvAnchor), alternating. Both play on the PulseAudio sink
// PULSE_SINK names, whose monitor is recorded (SinkRecorder); what is measured is what a
// listener hears, sound server and all, the same way on both sides. A 440 Hz tone plays (the
// second stream 880 Hz); two seconds in the change is made; the delay is from the command to the
// first 20 ms of the new tone, the gap the longest silence around it. A run whose recording holds
// the new tone before the command fails the whole benchmark: its timing cannot be trusted. A
// change never heard counts as a failed sample. Prints table rows (BenchRows.h) with the medians.
//
//   sound_change_bench [RUNS]
#include "BenchProgram.h"
#include "BenchRows.h"
#include "HeardChange.h"
#include "MpvAnchor.h"
#include "SinkRecorder.h"
#include "platform/MediaPlayer.h"
#include "platform/PageBridge.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <mpv/client.h>
#include <stdexcept>

namespace {

const double kRaisedTone = 440.0 * std::pow(2.0, 100.0 / 1200.0);
constexpr double kSecondStreamTone = 880.0;

enum class Change { Key, Vocal };

double NewTone(Change change)
{
    return change == Change::Key ? kRaisedTone : kSecondStreamTone;
}

const char* SinkName()
{
    const char* sink = std::getenv("PULSE_SINK");
    if (!sink || !*sink)
        throw std::runtime_error("PULSE_SINK names no sink to record");
    return sink;
}

// Plays with `play`, which makes the change and returns the moment it did, while the sink is
// recorded; then finds the change in the recording.
template <typename Play> ChangeHeard Heard(Change change, Play play)
{
    SinkRecorder recorder(SinkName());
    const std::chrono::steady_clock::time_point sent = play();
    const Sound sound = recorder.Stop();
    const ChangeHeard heard = FindChangeHeard(sound, recorder.SecondsAt(sent), NewTone(change));
    if (heard.outcome == ChangeHeard::BeforeCommand)
        throw std::runtime_error(std::string("a recording cannot time the change: ") +
                                 OutcomeText(heard.outcome));
    return heard;
}

ChangeHeard PlayerChange(const QString& song, const QString& page, Change change)
{
    return Heard(change, [&] {
        MediaPlayer player(nullptr, QStringLiteral("pulse"));
        player.resize(320, 240);
        PageBridge bridge(&player);
        bridge.Navigate(page);
        player.setURL(song);
        player.controls.play();
        if (!RunEventsUntil([&] { return player.controls.currentPosition() >= 2.0; }, 30000))
            throw std::runtime_error("the player did not play the tone");
        const auto sent = std::chrono::steady_clock::now();
        if (change == Change::Key)
            bridge.ExecScript(QStringLiteral("IncPitch(100)"));
        else
            player.controls.setCurrentAudioLanguageIndex(1);
        RunEventsFor(1500);
        player.controls.stop();
        return sent;
    });
}

ChangeHeard AnchorChange(const QString& song, Change change)
{
    return Heard(change, [&] {
        MpvAnchor anchor("pulse", QSize(320, 240));
        if (anchor.LoadToFirstFrame(song.toUtf8(), [](const uchar*) { return true; }) < 0 ||
            !anchor.PlayUntil(2.0))
            throw std::runtime_error("libmpv did not play the tone");
        const auto sent = std::chrono::steady_clock::now();
        if (change == Change::Key) {
            const QByteArray scale = QByteArray::number(kRaisedTone / 440.0, 'g', 17);
            const char* command[] = {"af-command", "pitch", "set-pitch", scale.constData(),
                                     nullptr};
            mpv_command(anchor.Handle(), command);
        } else {
            mpv_set_property_string(anchor.Handle(), "aid", "2");
        }
        anchor.PlayFor(1500);
        anchor.Stop();
        return sent;
    });
}

struct Outcomes {
    Samples delays, gaps;
    int failed = 0;
    void Add(const ChangeHeard& heard)
    {
        if (heard.outcome != ChangeHeard::Heard) {
            ++failed;
            return;
        }
        delays.push_back(heard.delayMs);
        gaps.push_back(heard.gapMs);
    }
};

// A delay row and a gap row; a side that never heard a change in some run says so, and its
// row does not meet its goal.
void PrintChange(const std::string& measure, const Outcomes& player, const Outcomes& anchor,
                 int runs, double maxRatio, double maxDelayMs, double maxGapMs)
{
    const auto figure = [&](const Outcomes& side, const Samples& values) {
        std::string text = side.delays.empty() ? "never heard" : Figure(Median(values), "ms");
        if (side.failed > 0)
            text += " (never heard in " + std::to_string(side.failed) + " of " +
                    std::to_string(runs) + ")";
        return text;
    };
    const bool complete = player.failed == 0 && anchor.failed == 0;
    const double delay = complete ? Median(player.delays) : 0;
    const double anchorDelay = complete ? Median(anchor.delays) : 0;
    const double ratio = complete && anchorDelay > 0 ? delay / anchorDelay : 0;
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, complete ? "%.2f" : "-", ratio);
    std::string goal, meets;
    if (maxRatio > 0) {
        char goalText[32];
        std::snprintf(goalText, sizeof goalText, "ratio <= %.1f", maxRatio);
        goal = goalText;
        meets = complete && ratio <= maxRatio ? "yes" : "no";
    } else {
        goal = "<= " + Figure(maxDelayMs, "ms");
        meets = complete && delay <= maxDelayMs ? "yes" : "no";
    }
    PrintLine(measure + " heard", std::size_t(runs), figure(player, player.delays),
              figure(anchor, anchor.delays), ratioText, goal, meets);
    const double gap = complete ? Median(player.gaps) : 0;
    PrintLine(measure + ": longest silence across it", std::size_t(runs),
              figure(player, player.gaps), figure(anchor, anchor.gaps), "-",
              "<= " + Figure(maxGapMs, "ms"), complete && gap <= maxGapMs ? "yes" : "no");
}

} // namespace

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    try {
        const int runs = CountArgument(argc, argv, 1, 5);
        QTemporaryDir work;
        const QString song =
            MakeKaraokeVideo(work.filePath(QStringLiteral("tone.mpg")), 6.0, 440, 880);
        if (song.isEmpty())
            throw std::runtime_error("ffmpeg could not make the tone");
        const QString page = work.filePath(QStringLiteral("CaApi.htm"));
        if (QFile file(page); file.open(QIODevice::WriteOnly))
            file.write("<script>function IncPitch(c){} function SetPitch(c){}"
                       " function IncTempo(x){} function SetTempo(x){}</script>");

        Outcomes playerKey, anchorKey, playerVocal, anchorVocal;
        for (int run = 0; run < runs; ++run) {
            playerKey.Add(PlayerChange(song, page, Change::Key));
            anchorKey.Add(AnchorChange(song, Change::Key));
            playerVocal.Add(PlayerChange(song, page, Change::Vocal));
            anchorVocal.Add(AnchorChange(song, Change::Vocal));
        }
        // A key change is heard within 200 ms, a vocal switch within 150 ms, and the break
        // across either (if any) no longer than a listener takes for a click.
        PrintChange("key change (IncPitch(100))", playerKey, anchorKey, runs, 0, 200, 10);
        PrintChange("vocal switch (second stream)", playerVocal, anchorVocal, runs, 0, 150, 10);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sound_change_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
