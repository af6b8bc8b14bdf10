#pragma once

#include <QImage>
#include <QSize>
#include <cstdlib>
#include <functional>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

// mpv's video drawn by its software render API into an image of a given size (how the frame
// fits it is mpv's keepaspect option). Needs no GL context, so it works on every platform.
class MpvSoftwareVideo {
public:
    // frameReady is called on one of mpv's own threads when a new frame may be drawn: it must
    // only post to the window thread, which then calls Render.
    MpvSoftwareVideo(mpv_handle* mpv, std::function<void()> frameReady);
    // Frees the render context; this must happen before the mpv handle is destroyed.
    ~MpvSoftwareVideo();
    MpvSoftwareVideo(const MpvSoftwareVideo&) = delete;
    MpvSoftwareVideo& operator=(const MpvSoftwareVideo&) = delete;

    bool IsValid() const { return context_ != nullptr; }

    // Draws mpv's current frame at the given size when mpv has a new one or the size changed;
    // true when the image changed. Never waits for the frame's display time.
    bool Render(QSize size);
    // A black picture, for when no media is open.
    void Clear();
    // The picture; it shares the pixels, so use it before the next Render or Clear.
    QImage Image() const;

private:
    void Allocate(QSize size);
    bool Draw();

    mpv_render_context* context_ = nullptr;
    std::function<void()> frameReady_;
    // Rows start 64-byte aligned, as mpv's scaler prefers; 4 bytes a pixel.
    std::unique_ptr<uchar, void (*)(void*)> pixels_{nullptr, std::free};
    QSize size_;
    std::size_t stride_ = 0;
};
