#include "platform/KioskGuard.h"

#include <QByteArray>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// Qt's platform, or the one it will pick: the guard acts only where Qt talks X11.
bool QtRunsOnX11()
{
    QString platform = QGuiApplication::instance()
                           ? QGuiApplication::platformName()
                           : QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    // "xcb:option", or a list "wayland;xcb" of which Qt tries the first.
    platform = platform.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    return platform.isEmpty() || platform == QLatin1String("xcb");
}

// The modifier bit the key with this symbol sets, 0 when it sets none.
unsigned ModifierOf(Display* display, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int bit = 0; bit < 8 && code != 0 && mask == 0; ++bit)
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[bit * map->max_keypermod + i] == code)
                mask = 1u << bit;
    XFreeModifiermap(map);
    return mask;
}

// A combination someone else grabbed already answers BadAccess; the rest still counts.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

void GrabKeys(Display* display)
{
    const Window root = DefaultRootWindow(display);
    unsigned alt = ModifierOf(display, XK_Alt_L);
    if (alt == 0)
        alt = Mod1Mask;
    // "With Alt" means with Alt whatever else is held or locked (Shift, Caps Lock, Num Lock...).
    const unsigned others = 0xFFu & ~alt;

    const auto previous = XSetErrorHandler(IgnoreError);
    for (const KeySym symbol : {XK_Tab, XK_Escape, XK_F4, XK_space}) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (code == 0)
            continue;
        for (unsigned extra = others;; extra = (extra - 1) & others) {
            XGrabKey(display, code, alt | extra, root, False, GrabModeAsync, GrabModeAsync);
            if (extra == 0)
                break;
        }
    }
    for (const KeySym symbol : {XK_Super_L, XK_Super_R, XK_Menu}) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (code != 0)
            XGrabKey(display, code, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
}

// The grabbed keys arrive as events on the guard's connection. Nobody wants them, but they must
// be read, or the server keeps buffering them for as long as the program runs.
class Guard {
public:
    explicit Guard(Display* display)
        : display(display)
        , wake(eventfd(0, EFD_CLOEXEC))
    {
        GrabKeys(display);
        if (wake >= 0)
            drain = std::thread([this] { Drain(); });
    }

    ~Guard()
    {
        if (drain.joinable()) {
            const std::uint64_t one = 1;
            while (write(wake, &one, sizeof one) < 0 && errno == EINTR) {
            }
            drain.join();
        }
        if (wake >= 0)
            close(wake);
        XUngrabKey(display, AnyKey, AnyModifier, DefaultRootWindow(display));
        XCloseDisplay(display); // flushes the ungrab
    }

    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    void Drain()
    {
        pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            if (poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Stop asked, or the server is gone (the program's own connection ends it then).
            if (watched[1].revents != 0 || (watched[0].revents & (POLLERR | POLLHUP)) != 0)
                return;
            XEvent event;
            while (XPending(display) > 0)
                XNextEvent(display, &event);
        }
    }

    Display* display;
    int wake;
    std::thread drain;
};

std::mutex guardMutex;
std::unique_ptr<Guard> guard; // released at exit too, should nobody switch the guard off

} // namespace

void KioskGuardOn()
{
    const std::lock_guard lock(guardMutex);
    if (guard || !QtRunsOnX11() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    if (Display* display = XOpenDisplay(nullptr))
        guard = std::make_unique<Guard>(display);
}

void KioskGuardOff()
{
    const std::lock_guard lock(guardMutex);
    guard.reset();
}
