#pragma once

#include <QString>

struct AVFormatContext;
struct AVCodecContext;

// FFmpeg's error for a return code, with the last error line its libraries logged on this
// thread when there is one ("Invalid data found when processing input: moov atom not found").
QString AvErrorText(int code);
// Routes FFmpeg's log to a line per thread that AvErrorText reads; nothing reaches the terminal.
void KeepFfmpegQuiet();

// An input file opened with its streams read (avformat_open_input, avformat_find_stream_info);
// raises a Failure with FFmpeg's error.
class AvInput {
public:
    explicit AvInput(const QString& path);
    ~AvInput();
    AvInput(const AvInput&) = delete;
    AvInput& operator=(const AvInput&) = delete;

    AVFormatContext* Format() const { return format_; }
    // The stream index of the file's `n`-th audio stream (0-based), or -1.
    int AudioStream(int n) const;
    int AudioStreamCount() const;

private:
    AVFormatContext* format_ = nullptr;
};

// A decoder opened for one stream of an input, on one thread; raises a Failure.
class AvDecoder {
public:
    AvDecoder(const AvInput& input, int stream);
    ~AvDecoder();
    AvDecoder(const AvDecoder&) = delete;
    AvDecoder& operator=(const AvDecoder&) = delete;

    AVCodecContext* Context() const { return context_; }
    QString CodecName() const;

private:
    AVCodecContext* context_ = nullptr;
};
