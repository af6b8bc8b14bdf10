/*
 * Reads WAV files into samples and measures frequency, level, steps, silence and tone runs in
 * them. Times are in seconds and are turned into sample indexes with the sound's rate.
 * LongestSilence slides Rms over the sound, and ToneRuns classifies consecutive windows by their
 * Frequency. A file that cannot be opened gives an empty Sound, for which the measurements return
 * 0 or no runs.
 */
#include "support/SoundAnalysis.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

Sound ReadWav(const QString& path)
{
    Sound sound;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sound;
    const QByteArray wav = file.readAll();
    const auto u16 = [&](qsizetype at) {
        return quint16(quint8(wav[at]) | quint8(wav[at + 1]) << 8);
    };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    int format = 0, channels = 0, bits = 0;
    // Chunks start after the 12 bytes of "RIFF", size and "WAVE"; each has a 4-byte name and a
    // 4-byte size before its body.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            format = u16(body);
            channels = u16(body + 2);
            sound.rate = int(u32(body + 4));
            bits = u16(body + 14);
            if (format == 0xFFFE)
                format = u16(body + 24); // the sub-format of the extensible header
        } else if (id == "data" && channels > 0) {
            // 16-bit stereo has 2 * 16 / 8 = 4 bytes per frame; reading only at the frame's start
            // picks the first channel.
            const int frameBytes = channels * bits / 8;
            // A size that reaches past the end of the file is cut to the bytes present.
            const qsizetype end = std::min<qsizetype>(wav.size(), body + size);
            for (qsizetype f = body; f + frameBytes <= end; f += frameBytes) {
                const char* p = wav.constData() + f;
                if (format == 3 && bits == 32) {
                    float value;
                    std::memcpy(&value, p, 4);
                    sound.samples.push_back(value);
                } else if (format == 1 && bits == 16) {
                    sound.samples.push_back(qint16(u16(f)) / 32768.0);
                } else if (format == 1 && bits == 32) {
                    sound.samples.push_back(qint32(u32(f)) / 2147483648.0);
                }
            }
            break;
        }
        // Chunks are padded to even length: a body at 20 with size 5 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return sound;
}

double Frequency(const Sound& sound, double from, double to)
{
    // Starts one sample late because each step also looks at the sample before it.
    const auto first = qsizetype(from * sound.rate) + 1;
    const auto last = std::min(qsizetype(to * sound.rate), qsizetype(sound.samples.size()));
    std::vector<double> crossings;
    for (qsizetype i = first; i < last; ++i) {
        const double a = sound.samples[i - 1], b = sound.samples[i];
        // The crossing is placed between the samples by a straight line: a = -0.25 and b = 0.75
        // put it 0.25 of a sample after a.
        if (a < 0 && b >= 0)
            crossings.push_back(double(i - 1) + a / (a - b));
    }
    if (crossings.size() < 2)
        return 0;
    // Crossings bound one period fewer than their number: 11 of them over 480 samples at 48000 Hz
    // give 10 * 48000 / 480 = 1000 Hz.
    return double(crossings.size() - 1) * sound.rate / (crossings.back() - crossings.front());
}

namespace {

// Clamped, so times outside the sound shorten the range instead of reading past the samples.
qsizetype SampleAt(const Sound& sound, double seconds)
{
    return std::clamp<qsizetype>(qsizetype(seconds * sound.rate), 0,
                                 qsizetype(sound.samples.size()));
}

} // namespace

double Rms(const Sound& sound, double from, double to)
{
    const qsizetype first = SampleAt(sound, from), last = SampleAt(sound, to);
    if (last <= first)
        return 0;
    double sum = 0;
    for (qsizetype i = first; i < last; ++i)
        sum += sound.samples[i] * sound.samples[i];
    return std::sqrt(sum / double(last - first));
}

double LargestStep(const Sound& sound, double from, double to)
{
    double largest = 0;
    for (qsizetype i = SampleAt(sound, from) + 1; i < SampleAt(sound, to); ++i)
        largest = std::max(largest, std::abs(sound.samples[i] - sound.samples[i - 1]));
    return largest;
}

double LongestSilence(const Sound& sound, double from, double to, double level)
{
    constexpr double Window = 0.010, Hop = 0.001;
    double longest = 0, silentFrom = -1;
    for (double t = from; t + Window <= to; t += Hop) {
        if (Rms(sound, t, t + Window) < level / 10) {
            if (silentFrom < 0)
                silentFrom = t;
            // Measured to the window's end: silent windows starting from 1.000 to 1.005 cover
            // 0.015 s.
            longest = std::max(longest, t + Window - silentFrom);
        } else {
            silentFrom = -1;
        }
    }
    return longest;
}

std::vector<ToneRun> ToneRuns(const Sound& sound, double lowHz, double highHz)
{
    constexpr double Window = 0.020, Shortest = 0.1;
    const auto near = [](double hertz, double tone) {
        return std::abs(hertz - tone) < tone * 0.05;
    };
    std::vector<ToneRun> runs;
    std::optional<ToneRun> current;
    const auto finish = [&] {
        // Leaves current as it is, so the caller resets it.
        if (!current || current->to - current->from < Shortest)
            return;
        // High from 0 to 0.5 and again from 0.54 to 1.0 becomes one run from 0 to 1.0.
        if (!runs.empty() && runs.back().high == current->high)
            runs.back().to = current->to; // the same tone after a short piece of something else
        else
            runs.push_back(*current);
    };
    for (double t = 0; t + Window <= sound.Seconds(); t += Window) {
        const double hertz = Frequency(sound, t, t + Window);
        // A window with fewer than two crossings has frequency 0 and matches neither tone. The
        // high tone is tested first and wins if the two ranges overlap.
        const std::optional<bool> high = near(hertz, highHz)  ? std::optional(true)
                                         : near(hertz, lowHz) ? std::optional(false)
                                                              : std::nullopt;
        // An empty high equals neither true nor false, so a window without a tone also ends the
        // run.
        if (current && high == current->high) {
            current->to = t + Window;
            continue;
        }
        finish();
        current.reset();
        if (high)
            current = ToneRun{*high, t, t + Window};
    }
    // No later window ends the last run, so it is closed here.
    finish();
    return runs;
}
