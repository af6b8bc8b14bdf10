// How loud each song of a set plays in the room: the player window plays each song
// (PlayingFromProcedure(SelectLagu(ID)), its vol applied by the clock's first tick as in a
// room) on the PulseAudio sink PULSE_SINK names, whose monitor is recorded (SinkRecorder); the
// integrated loudness (EBU R128) of the recording from the third second of each song to its end
// is that song's level in the room. Prints one line per song ("song ID LUFS") and the spread,
// the loudest less the quietest ("spread LU"), for scripts/bench's catalogue rows.
//
//   catalog_level_bench PROGRAM_FOLDER DRIVE SECONDS ID...
#include "BenchProgram.h"
#include "SinkRecorder.h"
#include "data/CallText.h"
#include "platform/MediaPlayer.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ebur128.h>
#include <stdexcept>
#include <vector>

namespace {

const char* SinkName()
{
    const char* sink = std::getenv("PULSE_SINK");
    if (!sink || !*sink)
        throw std::runtime_error("PULSE_SINK names no sink to record");
    return sink;
}

double LoudnessOf(const Sound& sound, double from, double to)
{
    ebur128_state* meter = ebur128_init(1, static_cast<unsigned long>(sound.rate), EBUR128_MODE_I);
    if (!meter)
        throw std::runtime_error("cannot start the loudness meter");
    const auto first = std::size_t(std::max(0.0, from) * sound.rate);
    const auto last = std::min(sound.samples.size(), std::size_t(to * sound.rate));
    if (last > first)
        ebur128_add_frames_double(meter, sound.samples.data() + first, last - first);
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(meter, &lufs);
    ebur128_destroy(&meter);
    if (!std::isfinite(lufs))
        throw std::runtime_error("the recording is silent");
    return lufs;
}

} // namespace

int main(int argc, char* argv[])
{
    ApplyPlayerProcessSettings();
    UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER DRIVE SECONDS ID...\n", argv[0]);
        return 2;
    }
    try {
        ProgramWindow program(QString::fromLocal8Bit(argv[1]));
        Tfplayer& window = program.window;
        window.Shared = {QString::fromLocal8Bit(argv[2])};
        window.show();
        const double seconds = std::max(4.0, std::atof(argv[3]));
        RunEventsFor(500);
        std::vector<double> levels;
        for (int i = 4; i < argc; ++i) {
            SinkRecorder recorder(SinkName());
            const auto started = std::chrono::steady_clock::now();
            window.PlayingFromProcedure(CallText::SelectLagu(std::atoi(argv[i])));
            if (!RunEventsUntil([&] { return window.wmp->controls.currentPosition() >= seconds; },
                                int(seconds * 1000) + 30000))
                throw std::runtime_error(std::string("song ") + argv[i] + " did not play");
            const auto ended = std::chrono::steady_clock::now();
            window.wmp->controls.stop();
            RunEventsFor(300);
            const Sound sound = recorder.Stop();
            // From two seconds after the start, once the song's own volume is on.
            const double from = recorder.SecondsAt(started) + 2.0;
            const double lufs = LoudnessOf(sound, from, recorder.SecondsAt(ended));
            levels.push_back(lufs);
            std::printf("song %s %.2f\n", argv[i], lufs);
        }
        const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
        std::printf("spread %.2f\n", *loudest - *quietest);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "catalog_level_bench: %s\n", failure.what());
        return 1;
    }
}
