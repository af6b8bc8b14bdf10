/*
 * Reads a sink's monitor on a background thread, appending samples and noting when each piece
 * arrived. No lock guards the two vectors, so Stop joins that thread before copying the samples,
 * and SecondsAt must come after it.
 */
#include "SinkRecorder.h"

#include <algorithm>
#include <limits>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kPiece = kRate / 200; // 5 ms

} // namespace

SinkRecorder::SinkRecorder(const char* sink)
{
    const pa_sample_spec mono = {PA_SAMPLE_FLOAT32LE, kRate, 1}; // one channel of floats
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = buffer.prebuf = buffer.minreq = uint32_t(-1);
    // 240 floats of 4 bytes make 960 bytes; larger fragments would deliver several pieces at once
    // and blur their arrival times.
    buffer.fragsize = uint32_t(kPiece * sizeof(float));
    const std::string monitor = std::string(sink) + ".monitor";
    int error = 0;
    stream_ = pa_simple_new(nullptr, "room-player-bench", PA_STREAM_RECORD, monitor.c_str(),
                            "sink monitor", &mono, nullptr, &buffer, &error);
    if (!stream_)
        throw std::runtime_error("cannot record " + monitor + ": " + pa_strerror(error));
    samples_.reserve(std::size_t(kRate) * 60);
    thread_ = std::thread([this] { Record(); });
}

SinkRecorder::~SinkRecorder()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    // Freed only after the join, since Record may still be reading from the stream.
    if (stream_)
        pa_simple_free(stream_);
}

void SinkRecorder::Record()
{
    float piece[kPiece];
    while (!stopping_) {
        // Blocks until the piece is full; an error ends the recording but keeps what came before.
        if (pa_simple_read(stream_, piece, sizeof piece, nullptr) < 0)
            return;
        const auto arrived = std::chrono::steady_clock::now();
        samples_.insert(samples_.end(), piece, piece + kPiece);
        // The count includes this piece, so the arrival time belongs to its end.
        arrivals_.emplace_back(arrived, samples_.size());
    }
}

Sound SinkRecorder::Stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    Sound sound;
    sound.rate = kRate;
    sound.samples.assign(samples_.begin(), samples_.end());
    return sound;
}

double SinkRecorder::SecondsAt(std::chrono::steady_clock::time_point moment) const
{
    if (arrivals_.empty())
        throw std::runtime_error("nothing was recorded");
    // A piece can only arrive late, never early: the earliest arrival against the samples
    // before it gives the recording's start.
    double start = std::numeric_limits<double>::max();
    // For example, 480 samples at 10.013 s give 10.003, 720 at 10.016 s give 10.001, and the
    // smaller is kept.
    for (const auto& [arrived, count] : arrivals_)
        start = std::min(start, std::chrono::duration<double>(arrived.time_since_epoch()).count() -
                                    double(count) / kRate);
    return std::chrono::duration<double>(moment.time_since_epoch()).count() - start;
}
