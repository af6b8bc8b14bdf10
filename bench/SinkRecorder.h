#pragma once

#include "support/SoundAnalysis.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

struct pa_simple;

// Records what a PulseAudio sink plays (its monitor source) while it lives, in 5 ms pieces,
// noting when each piece arrived, so that a moment of this process's steady clock can be placed
// in the recording. The moment lands late by the monitor's own latency, the same for whatever
// plays on the sink.
class SinkRecorder {
public:
    // sink: a sink's name; its monitor is recorded. Raises when the server refuses.
    explicit SinkRecorder(const char* sink);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    // Ends the recording and returns it (mono, 48 kHz).
    Sound Stop();
    // Where a moment lies in the recording, in seconds; only after Stop.
    double SecondsAt(std::chrono::steady_clock::time_point moment) const;

private:
    void Record();

    pa_simple* stream_ = nullptr;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::vector<float> samples_;
    // For each piece: when it arrived and how many samples the recording held then.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::size_t>> arrivals_;
};
