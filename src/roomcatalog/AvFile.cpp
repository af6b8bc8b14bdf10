/*
 * Opens media files and decoders through FFmpeg and turns its return codes into Failures with
 * readable text. Opening an input installs the log callback, which leaves the last error line in a
 * per-thread string; AvErrorText adds that line to its message and empties it. Each constructor
 * either ends with an open context or throws, having released what it took.
 */
#include "roomcatalog/AvFile.h"

#include "shared/Failure.h"

#include <cstdio>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

// One per thread, so files opened in parallel don't get each other's messages.
thread_local std::string lastLogLine;

void KeepLastLine(void* object, int level, const char* format, va_list arguments)
{
    // FFmpeg's levels rise as severity falls, so this drops warnings and chatter.
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (!text.empty())
        lastLogLine = text;
}

} // namespace

void KeepFfmpegQuiet()
{
    static std::once_flag once;
    // The callback is process-wide, while inputs may open on several threads at once.
    std::call_once(once, [] { av_log_set_callback(KeepLastLine); });
}

QString AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    QString message = QString::fromUtf8(text);
    if (!lastLogLine.empty()) {
        message += QStringLiteral(": ") + QString::fromStdString(lastLogLine);
        lastLogLine.clear();
    }
    return message;
}

AvInput::AvInput(const QString& path)
{
    KeepFfmpegQuiet();
    lastLogLine.clear();
    const QByteArray file = path.toLocal8Bit();
    int result = avformat_open_input(&format_, file.constData(), nullptr, nullptr);
    // A failed avformat_open_input has already freed the context.
    if (result < 0) {
        format_ = nullptr;
        throw Failure(AvErrorText(result));
    }
    // From here the context must be closed by hand, since a constructor that throws gets no
    // destructor call.
    result = avformat_find_stream_info(format_, nullptr);
    if (result < 0) {
        avformat_close_input(&format_);
        throw Failure(AvErrorText(result));
    }
}

AvInput::~AvInput()
{
    avformat_close_input(&format_);
}

// Only audio streams count n down. With video, audio, audio and n = 1, stream 1 lowers n to 0 and
// stream 2 is returned.
int AvInput::AudioStream(int n) const
{
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && n-- == 0)
            return int(i);
    return -1;
}

int AvInput::AudioStreamCount() const
{
    int count = 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        count += format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    return count;
}

AvDecoder::AvDecoder(const AvInput& input, int stream)
{
    // The index isn't checked, so AudioStream's -1 must be ruled out before this.
    const AVCodecParameters* parameters = input.Format()->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        throw Failure(QStringLiteral("no decoder for %1")
                          .arg(QString::fromUtf8(avcodec_get_name(parameters->codec_id))));
    context_ = avcodec_alloc_context3(codec);
    if (!context_)
        throw Failure(QStringLiteral("out of memory"));
    int result = avcodec_parameters_to_context(context_, parameters);
    context_->thread_count = 1; // the tool works on several files at once instead
    if (result >= 0)
        result = avcodec_open2(context_, codec, nullptr);
    if (result < 0) {
        avcodec_free_context(&context_);
        throw Failure(AvErrorText(result));
    }
}

AvDecoder::~AvDecoder()
{
    avcodec_free_context(&context_);
}

QString AvDecoder::CodecName() const
{
    return QString::fromUtf8(context_->codec->name);
}
