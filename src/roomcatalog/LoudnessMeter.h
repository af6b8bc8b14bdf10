#pragma once

#include <QString>
#include <atomic>

// The integrated loudness (EBU R128, in LUFS) of one audio stream of a file, measured on all of
// its decoded sound. A mono stream counts as the same sound on both speakers, as a room plays it.
struct Loudness {
    double lufs = 0;
    QString failure; // why there is no figure: the file, the stream, the decoder, or silence
    bool stopped = false;
};

// `audioStream` is the index among the file's audio streams (0-based, as the player numbers
// them). Gives up between two packets once `stop` is set.
Loudness MeasureLoudness(const QString& path, int audioStream, const std::atomic<bool>& stop);

// The player volume (0 to 100) that brings a song measured at `lufs` to `targetLufs`. The media
// player's volume is cubic (a gain of (volume / 100)^3: 60 dB down for each tenth, 100 to 10 to
// 1), and 100 is its most: a song quieter than the target stays at 100.
int VolumeForLoudness(double lufs, double targetLufs);
