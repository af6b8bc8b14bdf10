#include "HeardChange.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWindow = 0.020; // long enough for a few periods of the lowest tone
constexpr double kStep = 0.005;
constexpr double kSilence = 1e-3; // RMS under -60 dBFS

bool Silent(const Sound& sound, double from, double to)
{
    const auto first = std::max<qsizetype>(0, qsizetype(from * sound.rate));
    const auto last = std::min(qsizetype(to * sound.rate), qsizetype(sound.samples.size()));
    if (last <= first)
        return true;
    double energy = 0;
    for (qsizetype i = first; i < last; ++i)
        energy += sound.samples[i] * sound.samples[i];
    return std::sqrt(energy / double(last - first)) < kSilence;
}

// The window starts in sound (not in a silence the tone follows) and holds the tone.
bool HoldsTone(const Sound& sound, double at, double tone)
{
    return !Silent(sound, at, at + kStep) &&
           std::abs(Frequency(sound, at, at + kWindow) - tone) < tone * 0.01;
}

double LongestSilenceMs(const Sound& sound, double from, double to)
{
    double longest = 0, run = 0;
    for (double t = from; t + kStep <= to; t += kStep) {
        run = Silent(sound, t, t + kStep) ? run + kStep : 0;
        longest = std::max(longest, run);
    }
    return longest * 1000.0;
}

} // namespace

ChangeHeard FindChangeHeard(const Sound& sound, double commandAt, double newTone, double lead)
{
    ChangeHeard result;
    const double from = std::max(0.0, commandAt - lead);
    // Steps counted in whole numbers, so that the step at the command lands on it exactly.
    const int steps = int((sound.Seconds() - kWindow - from) / kStep);
    for (int step = 0; step <= steps; ++step) {
        const double t = from + step * kStep;
        if (!HoldsTone(sound, t, newTone))
            continue;
        if (t <= commandAt + 1e-9) {
            result.outcome = ChangeHeard::BeforeCommand;
            return result;
        }
        result.outcome = ChangeHeard::Heard;
        result.delayMs = (t - commandAt) * 1000.0;
        result.gapMs = LongestSilenceMs(sound, from, t + kWindow);
        return result;
    }
    result.gapMs = LongestSilenceMs(sound, from, sound.Seconds());
    return result;
}

const char* OutcomeText(ChangeHeard::Outcome outcome)
{
    switch (outcome) {
    case ChangeHeard::Heard:
        return "heard";
    case ChangeHeard::NeverHeard:
        return "never heard";
    case ChangeHeard::BeforeCommand:
        return "the new tone played before the command";
    }
    return "?";
}
