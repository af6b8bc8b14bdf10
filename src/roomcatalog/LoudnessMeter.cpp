/*
 * Measures the integrated loudness of one audio stream and turns it into a player volume. Packets
 * go from the input to the decoder, its frames through a converter to interleaved floats, and
 * those into the ebur128 state, which is asked for its figure once after the last frame. Failures
 * inside are raised as exceptions and leave MeasureLoudness as text in the result.
 * VolumeForLoudness is plain arithmetic on that figure.
 */
#include "roomcatalog/LoudnessMeter.h"

#include "roomcatalog/AvFile.h"
#include "shared/Failure.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// The meter weights channels by place: R 128 counts surround channels more than front ones, so the
// side and back pairs map to them.
int ChannelFor(AVChannel channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
        return EBUR128_LEFT;
    case AV_CHAN_FRONT_RIGHT:
        return EBUR128_RIGHT;
    case AV_CHAN_FRONT_CENTER:
        return EBUR128_CENTER;
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_BACK_LEFT:
        return EBUR128_LEFT_SURROUND;
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_BACK_RIGHT:
        return EBUR128_RIGHT_SURROUND;
    // The standard leaves the low-frequency channel out of the sum.
    case AV_CHAN_LOW_FREQUENCY:
        return EBUR128_UNUSED;
    default:
        return EBUR128_LEFT; // counted like a front speaker
    }
}

// The meter for the decoder's sound: one channel per channel of its layout.
struct Meter {
    ebur128_state* state = nullptr;
    ~Meter() { ebur128_destroy(&state); }
};

// Frees the context also when StreamMeasure's constructor raises after the allocation.
struct Converter {
    SwrContext* context = nullptr;
    ~Converter() { swr_free(&context); }
};

class StreamMeasure {
public:
    explicit StreamMeasure(AVCodecContext* decoder)
    {
        AVChannelLayout layout;
        // Without a known layout the default for the channel count is taken, 2 giving stereo; a
        // count of 0 is taken as 1.
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            decoder->ch_layout.nb_channels == 0)
            av_channel_layout_default(&layout, std::max(1, decoder->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&layout, &decoder->ch_layout);
        channels_ = layout.nb_channels;
        rate_ = decoder->sample_rate;
        if (channels_ <= 0 || rate_ <= 0)
            throw Failure(QStringLiteral("the audio stream names no channels or sample rate"));
        meter_.state =
            ebur128_init(unsigned(channels_), static_cast<unsigned long>(rate_), EBUR128_MODE_I);
        if (!meter_.state)
            throw Failure(QStringLiteral("cannot start the loudness meter"));
        // Counts the one channel twice, which reads about 3 LU higher than a single speaker.
        if (channels_ == 1)
            ebur128_set_channel(meter_.state, 0, EBUR128_DUAL_MONO);
        else
            for (int c = 0; c < channels_; ++c)
                ebur128_set_channel(meter_.state, unsigned(c),
                                    ChannelFor(av_channel_layout_channel_from_index(&layout, c)));
        // Layout and rate are the same on both sides, so only the sample format changes, to the
        // interleaved floats ebur128_add_frames_float takes.
        const int result =
            swr_alloc_set_opts2(&converter_.context, &layout, AV_SAMPLE_FMT_FLT, rate_, &layout,
                                decoder->sample_fmt, rate_, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result < 0 || swr_init(converter_.context) < 0)
            throw Failure(QStringLiteral("cannot convert the stream's samples"));
    }

    void Add(const AVFrame* frame)
    {
        // The meter and converter are set up for one rate and channel count, so a change would be
        // measured wrongly.
        if (frame->sample_rate != rate_ || frame->ch_layout.nb_channels != channels_)
            throw Failure(QStringLiteral("the audio stream changes its format midway"));
        // 1024 samples on 2 channels need 2048 floats; with no rate change no more come out than
        // go in.
        samples_.resize(size_t(frame->nb_samples) * size_t(channels_));
        uint8_t* out = reinterpret_cast<uint8_t*>(samples_.data());
        const int converted =
            swr_convert(converter_.context, &out, frame->nb_samples,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            throw Failure(QStringLiteral("cannot convert the stream's samples"));
        ebur128_add_frames_float(meter_.state, samples_.data(), size_t(converted));
    }

    double Integrated() const
    {
        double lufs = 0;
        if (ebur128_loudness_global(meter_.state, &lufs) != EBUR128_SUCCESS)
            throw Failure(QStringLiteral("the loudness cannot be measured"));
        return lufs;
    }

private:
    int channels_ = 0;
    int rate_ = 0;
    Meter meter_;
    Converter converter_;
    std::vector<float> samples_;
};

} // namespace

Loudness MeasureLoudness(const QString& path, int audioStream, const std::atomic<bool>& stop)
{
    Loudness loudness;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    try {
        const AvInput input(path);
        const int stream = input.AudioStream(audioStream);
        if (stream < 0)
            throw Failure(QStringLiteral("the file has no audio stream %1 (it has %2)")
                              .arg(audioStream)
                              .arg(input.AudioStreamCount()));
        for (unsigned i = 0; i < input.Format()->nb_streams; ++i)
            if (int(i) != stream)
                input.Format()->streams[i]->discard = AVDISCARD_ALL;
        const AvDecoder decoder(input, stream);
        StreamMeasure measure(decoder.Context());
        // Takes the frames the decoder has ready: EAGAIN means it wants another packet, EOF that
        // it is flushed. Other errors end the whole measurement.
        const auto drain = [&] {
            for (;;) {
                const int result = avcodec_receive_frame(decoder.Context(), frame);
                if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                    return;
                if (result < 0)
                    throw Failure(AvErrorText(result));
                measure.Add(frame);
                av_frame_unref(frame);
            }
        };
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) {
                loudness.stopped = true;
                break;
            }
            const int read = av_read_frame(input.Format(), packet);
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                throw Failure(QStringLiteral("reading: ") + AvErrorText(read));
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(decoder.Context(), packet);
                // A damaged packet is skipped, as a player skips it; the rest still counts.
                if (sent >= 0)
                    drain();
            }
            av_packet_unref(packet);
        }
        if (!loudness.stopped) {
            // A null packet makes the decoder hand out the frames it still holds; without it the
            // end of the song would be missing.
            avcodec_send_packet(decoder.Context(), nullptr);
            drain();
            loudness.lufs = measure.Integrated();
            // The meter gives minus infinity when no block is loud enough to count.
            if (!std::isfinite(loudness.lufs))
                throw Failure(QStringLiteral("the stream is silent"));
        }
    } catch (const std::exception& failure) {
        loudness.failure = FailureMessage(failure);
    }
    // Reached on success, stop and failure alike; freeing also drops what a frame or packet still
    // refers to.
    av_frame_free(&frame);
    av_packet_free(&packet);
    return loudness;
}

int VolumeForLoudness(double lufs, double targetLufs)
{
    const double gainDb = targetLufs - lufs;
    if (gainDb >= 0)
        return 100;
    // Solves gain = 60 * log10(volume / 100): a song at -8 for a target of -14 has a gain of -6,
    // and 100 * 10^-0.1 is 79.
    const double volume = 100.0 * std::pow(10.0, gainDb / 60.0);
    return std::clamp(int(std::lround(volume)), 0, 100);
}
