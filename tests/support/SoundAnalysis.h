#pragma once

#include <QString>
#include <vector>

// The first channel of a WAV file as mpv's pcm output writes it (16/32-bit integers or 32-bit
// floats, plain or extensible header), and its sample rate.
struct Sound {
    std::vector<double> samples;
    int rate = 0;
    double Seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

Sound ReadWav(const QString& path);

// The frequency of a steady tone between two times, from its rising zero crossings.
double Frequency(const Sound& sound, double from, double to);

// The root mean square of the samples between two times.
double Rms(const Sound& sound, double from, double to);

// The largest change from one sample to the next between two times: a click shows as a change
// far larger than a steady tone's.
double LargestStep(const Sound& sound, double from, double to);

// The longest silence between two times, in 10 ms windows slid by 1 ms: the span that silent
// windows cover without a break, 0 when no window is silent. A window is silent when its root
// mean square is below a tenth of `level`.
double LongestSilence(const Sound& sound, double from, double to, double level);

// A sound that plays one of two tones at a time, cut into runs of one tone (20 ms windows, the
// tone within 5 % of lowHz or highHz). Runs shorter than 0.1 s (a switch, a glitch) are left
// out, and runs of the same tone with only such a piece between them are one run: a pause
// inside a tone is not a switch.
struct ToneRun {
    bool high = false;
    double from = 0, to = 0; // seconds
};
std::vector<ToneRun> ToneRuns(const Sound& sound, double lowHz, double highHz);
