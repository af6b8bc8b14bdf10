#include "platform/MpvNativeVideo.h"

#include "platform/VideoOutputChoice.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <X11/Xlib.h>
#include <mpv/client.h>

namespace {

const char* nativeOptions[][2] = {
    {"hwdec", "auto-safe"},
    // The control has no user interface: mpv's window neither takes the pointer nor hides it.
    {"input-cursor", "no"},
    {"cursor-autohide", "no"},
};

// The X server paints a window's background itself, at once, wherever a window above it goes
// (mpv's own, between songs): black, not the old picture until Qt repaints on its thread.
void GiveBlackBackground(WId window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || window == 0)
        return;
    XSetWindowBackground(display, Window(window), BlackPixel(display, DefaultScreen(display)));
    XFlush(display);
}

} // namespace

// The native window mpv draws into: black wherever mpv has no picture (before the first frame,
// between songs). Qt tells it before the window goes (the top-level window's close takes its
// native children with it), while mpv's own window inside it still exists.
class MpvNativeVideo::Surface : public QWidget {
public:
    Surface(QWidget* parent, MpvNativeVideo& owner)
        : QWidget(parent)
        , owner_(owner)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange)
            GiveBlackBackground(internalWinId());
        if (event->type() == QEvent::WinIdChange && owner_.attached_) {
            if (internalWinId() == 0)
                owner_.WindowGoing();
            else
                owner_.GiveWindow();
        }
        return QWidget::event(event);
    }

private:
    MpvNativeVideo& owner_;
};

bool MpvNativeVideo::Possible()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void MpvNativeVideo::SetOptions(mpv_handle* mpv, const QByteArray& outputs)
{
    if (mpv_set_option_string(mpv, "vo", outputs.constData()) < 0)
        qWarning("MediaPlayer: mpv does not take vo=%s", outputs.constData());
    for (const auto& option : nativeOptions)
        if (mpv_set_option_string(mpv, option[0], option[1]) < 0)
            qWarning("MediaPlayer: mpv does not take %s=%s", option[0], option[1]);
    // mpv refuses a software GL renderer while it probes its GPU contexts (so no context is
    // named here: a named one is taken whatever its renderer), and a PC whose GPU fails shows
    // X11 images, which cost less than software GL; only tests let it through.
    if (SoftwareGlForTests())
        mpv_set_option_string(mpv, "gpu-sw", "yes");
}

MpvNativeVideo::MpvNativeVideo(mpv_handle* mpv, QWidget* area, std::function<void()> windowGoing)
    : mpv_(mpv)
    , windowGoing_(std::move(windowGoing))
    , surface_(new Surface(area, *this))
{
    Fit();
}

MpvNativeVideo::~MpvNativeVideo()
{
    // The surface is the control's child and would outlive this object (the control's own
    // native window goes after it, when the control is a window itself): it goes now, and
    // tells no one.
    mpv_ = nullptr;
    attached_ = false;
    delete surface_.data();
}

void MpvNativeVideo::Attach()
{
    if (attached_)
        return;
    attached_ = true;
    GiveWindow();
    // Native windows are stacked in the order they were made: the covers go above the video's
    // whichever came first.
    for (const QPointer<QWidget>& cover : covers_)
        if (cover) {
            cover->winId(); // made now, also while hidden, so that it is stacked now
            cover->raise();
        }
}

void MpvNativeVideo::WindowGoing()
{
    if (!mpv_)
        return;
    windowGoing_();
    mpv_ = nullptr;
}

void MpvNativeVideo::GiveWindow()
{
    if (!mpv_)
        return;
    int64_t window = int64_t(surface_->winId());
    if (mpv_set_property(mpv_, "wid", MPV_FORMAT_INT64, &window) < 0)
        qWarning("MediaPlayer: mpv does not take the video window");
}

void MpvNativeVideo::Fit()
{
    surface_->setGeometry(surface_->parentWidget()->rect());
}

void MpvNativeVideo::KeepAbove(QWidget* cover)
{
    // A window of its own cannot show the video through it (X11 draws sibling windows opaque
    // unless a compositor runs), and a translucent one is not drawn at all by some servers.
    cover->setAttribute(Qt::WA_TranslucentBackground, false);
    cover->setAttribute(Qt::WA_NativeWindow);
    covers_.append(cover);
    if (attached_)
        cover->raise();
}
