/*
 * Gathers facts about a media file by opening it and decoding a first frame from each stream that
 * matters, then compares them with a song's stream numbers. CheckMediaFile opens the decoders and
 * DecodeFirstFrames feeds them; what fails is kept as text in MediaFacts instead of being raised.
 * ProblemsOf only reads those facts and touches no file.
 */
#include "roomcatalog/MediaCheck.h"

#include "roomcatalog/AvFile.h"
#include "shared/Failure.h"

#include <algorithm>
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Packets read at most while waiting for each stream's first frame: a stream that has given
// none by then is taken as one without frames.
constexpr int kPacketBound = 2000;

// Falls back to the longest stream when the container gives no duration; 0 means that none is
// known.
double DurationOf(const AVFormatContext* format)
{
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return double(format->duration) / AV_TIME_BASE;
    double longest = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        // Stream durations are in ticks of the stream's own time base: 900000 ticks of 1/90000 s
        // are 10 s.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longest = std::max(longest, stream->duration * av_q2d(stream->time_base));
    }
    return longest;
}

struct StreamDecode {
    std::unique_ptr<AvDecoder> decoder;
    bool gotFrame = false;
};

// Decodes until each stream of `decodes` has given a frame; the first decoder error is the
// answer (empty when all decoded).
QString DecodeFirstFrames(const AvInput& input, std::map<int, StreamDecode>& decodes)
{
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    QString error;
    // False for an empty map, so a file without streams to decode has no packet read.
    const auto pending = [&] {
        return std::any_of(decodes.begin(), decodes.end(),
                           [](const auto& entry) { return !entry.second.gotFrame; });
    };
    // EAGAIN and EOF only mean no frame yet; the first real error is kept and later ones do not
    // replace it.
    const auto receive = [&](int index, StreamDecode& decode) {
        const int result = avcodec_receive_frame(decode.decoder->Context(), frame);
        if (result >= 0)
            decode.gotFrame = true;
        else if (result != AVERROR(EAGAIN) && result != AVERROR_EOF && error.isEmpty())
            error = QStringLiteral("stream %1 (%2): ").arg(index).arg(decode.decoder->CodecName()) +
                    AvErrorText(result);
    };
    // The bound counts the packets of all streams together, not of each one.
    for (int packets = 0; packets < kPacketBound && pending() && error.isEmpty(); ++packets) {
        const int read = av_read_frame(input.Format(), packet);
        if (read == AVERROR_EOF)
            break;
        if (read < 0) {
            error = QStringLiteral("reading: ") + AvErrorText(read);
            break;
        }
        const auto found = decodes.find(packet->stream_index);
        // A stream that has given its frame takes no more packets, which saves decoding while
        // others are waited for.
        if (found != decodes.end() && !found->second.gotFrame) {
            const int sent = avcodec_send_packet(found->second.decoder->Context(), packet);
            // EAGAIN means the decoder wants its frames taken first, so it is no error and goes on
            // to receive.
            if (sent < 0 && sent != AVERROR(EAGAIN))
                error = QStringLiteral("stream %1 (%2): ")
                            .arg(found->first)
                            .arg(found->second.decoder->CodecName()) +
                        AvErrorText(sent);
            else
                receive(found->first, found->second);
        }
        av_packet_unref(packet);
    }
    // What the decoders still hold, and a stream that gave nothing at all.
    for (auto& [index, decode] : decodes) {
        if (decode.gotFrame || !error.isEmpty())
            continue;
        // A null packet flushes the decoder: one that delays its output may give its first frame
        // only now.
        avcodec_send_packet(decode.decoder->Context(), nullptr);
        receive(index, decode);
        if (!decode.gotFrame && error.isEmpty())
            error = QStringLiteral("stream %1 (%2): no frame decodes")
                        .arg(index)
                        .arg(decode.decoder->CodecName());
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return error;
}

} // namespace

MediaFacts CheckMediaFile(const QString& path)
{
    MediaFacts facts;
    std::unique_ptr<AvInput> input;
    try {
        input = std::make_unique<AvInput>(path);
    } catch (const std::exception& failure) {
        facts.unreadable = FailureMessage(failure);
        return facts;
    }
    const AVFormatContext* format = input->Format();
    facts.durationSeconds = DurationOf(format);
    std::map<int, StreamDecode> decodes;
    bool videoTaken = false;
    try {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            // A cover picture is stored as a video stream but does not make the file a video.
            if (type == AVMEDIA_TYPE_VIDEO &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                ++facts.videoStreams;
                // Only the first video stream is decoded, while each audio stream is, since voc
                // and xvoc may name any of them.
                if (!videoTaken)
                    decodes[int(i)].decoder = std::make_unique<AvDecoder>(*input, int(i));
                videoTaken = true;
            } else if (type == AVMEDIA_TYPE_AUDIO) {
                ++facts.audioStreams;
                decodes[int(i)].decoder = std::make_unique<AvDecoder>(*input, int(i));
            }
        }
        // Runs after the decoders are chosen; packets of streams without one, such as subtitles,
        // need not be read and would use up the packet bound.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (!decodes.count(int(i)))
                format->streams[i]->discard = AVDISCARD_ALL;
        facts.undecodable = DecodeFirstFrames(*input, decodes);
    } catch (const std::exception& failure) {
        facts.undecodable = FailureMessage(failure);
    }
    return facts;
}

QList<SongProblem> ProblemsOf(const MediaFacts& facts, int voc, int xvoc)
{
    // The other facts still have their defaults here and would add false problems.
    if (!facts.unreadable.isEmpty())
        return {{QStringLiteral("unreadable"), facts.unreadable}};
    QList<SongProblem> problems;
    if (!facts.undecodable.isEmpty())
        problems.append({QStringLiteral("undecodable"), facts.undecodable});
    if (facts.videoStreams == 0)
        problems.append({QStringLiteral("no video"), QString()});
    // Streams count from 0: voc 1 and xvoc 0 need 2, and 0 and 0 still need one.
    const int needed = std::max(voc, xvoc) + 1;
    if (facts.audioStreams < needed)
        problems.append({QStringLiteral("too few audio streams"),
                         QStringLiteral("voc %1 and xvoc %2 need %3, the file has %4")
                             .arg(voc)
                             .arg(xvoc)
                             .arg(needed)
                             .arg(facts.audioStreams)});
    if (facts.durationSeconds <= 0)
        problems.append({QStringLiteral("duration 0"), QString()});
    return problems;
}
