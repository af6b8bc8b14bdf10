#pragma once

#include <QByteArray>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct mpv_handle;
struct mpv_render_context;

// The anchor for what the player's media control does: libmpv used directly in this process,
// with the same kind of video output (mpv's software render API into memory) and the same
// audio output, and nothing of the player around it. Frames are drawn on the calling thread as
// soon as mpv has one, at the given size.
class MpvAnchor {
public:
    // audioOutput: an mpv audio output ("pulse", "null"); "pcm:<file>" writes a WAV file.
    // pitchFilter: the audio passes through mpv's rubberband filter, labelled "pitch".
    MpvAnchor(const QByteArray& audioOutput, QSize size, bool pitchFilter = false);
    ~MpvAnchor();
    MpvAnchor(const MpvAnchor&) = delete;
    MpvAnchor& operator=(const MpvAnchor&) = delete;

    // Loads the file, replacing whatever plays, and returns the milliseconds from the loadfile
    // command until both the first frame of that file whose pixels pass isFirstFrame is drawn
    // and mpv plays (its core no longer idle, so sound goes out); negative when that did not
    // happen within ten seconds.
    double LoadToFirstFrame(const QByteArray& path,
                            const std::function<bool(const uchar* bgr0)>& isFirstFrame);
    // Keeps drawing frames and draining events until the playback position passes seconds.
    bool PlayUntil(double seconds);
    // Plays on until the file ends.
    void PlayToEnd();
    void Stop();
    mpv_handle* Handle() const { return mpv_; }

private:
    bool WaitForUpdate(int milliseconds);
    bool DrawFrame();
    double Position() const;

    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    QSize size_;
    std::vector<uchar> pixels_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool pending_ = false;
};
