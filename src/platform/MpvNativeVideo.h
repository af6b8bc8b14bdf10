#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

struct mpv_handle;

// mpv's video drawn by mpv itself, on its own threads, into a native window that covers the
// control: the picture never waits for the window thread and costs what the mpv program costs.
// The output is the GPU where the PC has a working one (with hardware decoding where mpv deems
// it safe), else X11's shared-memory images (VideoOutputChoice.h). Only on an X11 display;
// elsewhere (the offscreen platform of the tests, or Wayland) the control draws through
// MpvSoftwareVideo.
//
// A native window hides the widgets painted under it: a widget that must show over the picture
// becomes a native window stacked above it (KeepAbove).
class MpvNativeVideo {
public:
    // Whether this display lets mpv draw into a window of its own.
    static bool Possible();
    // The options that make mpv draw that way with the outputs of its list `outputs` ("gpu,x11",
    // "gpu", "x11"); before mpv_initialize.
    static void SetOptions(mpv_handle* mpv, const QByteArray& outputs);

    // area: the control, which the native window covers whole (Fit keeps it so). windowGoing
    // is called when the native window is about to be destroyed while mpv may draw in it: it
    // must end mpv (mpv_terminate_destroy), whose window dies with it, else libmpv's X11 output
    // ends the whole process on the error of closing a window that is gone.
    MpvNativeVideo(mpv_handle* mpv, QWidget* area, std::function<void()> windowGoing);
    // mpv must have ended first: the native window goes with this object.
    ~MpvNativeVideo();
    MpvNativeVideo(const MpvNativeVideo&) = delete;
    MpvNativeVideo& operator=(const MpvNativeVideo&) = delete;

    // Hands mpv the native window, making it now when the window does not have it yet. mpv
    // opens its picture inside it when a file's video starts.
    void Attach();
    void Fit();
    // Makes `cover` a native window stacked above the video, so that it shows over it.
    void KeepAbove(QWidget* cover);

private:
    class Surface;
    void GiveWindow();
    void WindowGoing();

    mpv_handle* mpv_; // null once ended
    std::function<void()> windowGoing_;
    QPointer<Surface> surface_;
    QList<QPointer<QWidget>> covers_;
    bool attached_ = false;
};
