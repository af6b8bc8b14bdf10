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
