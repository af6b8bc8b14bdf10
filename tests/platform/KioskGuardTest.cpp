// The kiosk guard on an X server of the test's own: a window with the input focus is sent
// synthetic key events, and the guarded combinations must never reach it.
#include "platform/KioskGuard.h"
#include "platform/TPanelTransparent.h"
#include "support/PrivateDisplay.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace {

// An X server of the test's own; DISPLAY points at it while it runs.
class OwnXServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        server_ = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server_->Name().c_str(), 1);
        // This display is the program's here, whatever platform the other tests run Qt on.
        unsetenv("QT_QPA_PLATFORM");
    }

    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<PrivateDisplay> server_;
};

// A focused window on the test's display that records the keys it is told about.
class KioskGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(display, window);
        XEvent mapped;
        XWindowEvent(display, window, StructureNotifyMask, &mapped);
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }

    void TearDown() override
    {
        KioskGuardOff();
        if (display)
            XCloseDisplay(display);
    }

    // Presses the keys in order, releases them in reverse, and answers what the window saw:
    // "+Name" for a press, "-Name" for a release.
    std::vector<std::string> Type(std::vector<KeySym> keys)
    {
        for (const KeySym key : keys)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
        // A plain key typed last marks the end: every event before it has been delivered.
        const KeyCode marker = XKeysymToKeycode(display, XK_a);
        XTestFakeKeyEvent(display, marker, True, CurrentTime);
        XTestFakeKeyEvent(display, marker, False, CurrentTime);
        XFlush(display);

        std::vector<std::string> seen;
        for (;;) {
            if (XPending(display) == 0) {
                pollfd connection{ConnectionNumber(display), POLLIN, 0};
                if (poll(&connection, 1, 5000) <= 0) {
                    ADD_FAILURE() << "the end marker never arrived";
                    return seen;
                }
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress && event.type != KeyRelease)
                continue;
            if (event.xkey.keycode == marker) {
                if (event.type == KeyRelease)
                    return seen;
                continue;
            }
            const KeySym key = XkbKeycodeToKeysym(display, event.xkey.keycode, 0, 0);
            seen.push_back((event.type == KeyPress ? "+" : "-") +
                           std::string(XKeysymToString(key)));
        }
    }

    Display* display = nullptr;
    Window window = 0;
};

using Keys = std::vector<std::string>;

TEST_F(KioskGuardTest, SwallowsTheSwitchingKeysAndPassesTheRest)
{
    KioskGuardOn();
    const struct {
        std::vector<KeySym> typed;
        Keys seen;
    } cases[] = {
        {{XK_Tab}, {"+Tab", "-Tab"}},
        {{XK_Escape}, {"+Escape", "-Escape"}},
        {{XK_F4}, {"+F4", "-F4"}},
        {{XK_space}, {"+space", "-space"}},
        {{XK_Control_L, XK_Escape}, {"+Control_L", "+Escape", "-Escape", "-Control_L"}},
        // The Alt press on its own passes; the key pressed with it is swallowed, release too.
        {{XK_Alt_L, XK_Tab}, {"+Alt_L", "-Alt_L"}},
        {{XK_Alt_L, XK_Escape}, {"+Alt_L", "-Alt_L"}},
        {{XK_Alt_L, XK_F4}, {"+Alt_L", "-Alt_L"}},
        {{XK_Alt_L, XK_space}, {"+Alt_L", "-Alt_L"}},
        {{XK_Alt_L, XK_Shift_L, XK_Tab}, {"+Alt_L", "+Shift_L", "-Shift_L", "-Alt_L"}},
        {{XK_Super_L}, {}},
        {{XK_Super_R}, {}},
        {{XK_Menu}, {}},
        {{XK_Control_L, XK_Super_L}, {"+Control_L", "-Control_L"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Type(c.typed), c.seen) << "typed " << XKeysymToString(c.typed.back());

    // Num Lock on must not open a gap.
    Type({XK_Num_Lock});
    EXPECT_EQ(Type({XK_Alt_L, XK_Tab}), (Keys{"+Alt_L", "-Alt_L"}));
    Type({XK_Num_Lock});
}

TEST_F(KioskGuardTest, OffReleasesEveryGrabEvenAfterTwoOns)
{
    const Keys altTab{"+Alt_L", "+Tab", "-Tab", "-Alt_L"};
    ASSERT_EQ(Type({XK_Alt_L, XK_Tab}), altTab);

    KioskGuardOn();
    KioskGuardOn();
    EXPECT_EQ(Type({XK_Alt_L, XK_Tab}), (Keys{"+Alt_L", "-Alt_L"}));
    KioskGuardOff();
    EXPECT_EQ(Type({XK_Alt_L, XK_Tab}), altTab);
    EXPECT_EQ(Type({XK_Super_L}), (Keys{"+Super_L", "-Super_L"}));

    // Off again is harmless, and the guard can come back.
    KioskGuardOff();
    KioskGuardOn();
    EXPECT_EQ(Type({XK_Super_L}), Keys{});
}

TEST_F(KioskGuardTest, DoesNothingOffX11)
{
    const std::string ours = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    KioskGuardOn();
    setenv("DISPLAY", ours.c_str(), 1);
    EXPECT_EQ(Type({XK_Super_L}), (Keys{"+Super_L", "-Super_L"}));

    // Qt on the offscreen platform: the display is there, but it is not the program's.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    KioskGuardOn();
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_EQ(Type({XK_Super_L}), (Keys{"+Super_L", "-Super_L"}));

    // The guard that found no display tries again on the next call.
    KioskGuardOn();
    EXPECT_EQ(Type({XK_Super_L}), Keys{});
}

TEST(PanelTransparentTest, ShowsWhatLiesBehindAndItsChildren)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "kiosk_guard_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    QWidget behind;
    behind.resize(200, 100);
    behind.setAutoFillBackground(true);
    behind.setPalette(QPalette(Qt::red));
    TPanelTransparent panel(&behind);
    panel.setGeometry(0, 0, 200, 100);
    panel.setPalette(QPalette(Qt::blue)); // its colour is never painted
    panel.setFrameShape(QFrame::Box);     // nor a border
    QLabel label(&panel);
    label.setGeometry(100, 0, 100, 100);
    label.setAutoFillBackground(true);
    label.setPalette(QPalette(Qt::green));

    const QImage shot = behind.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(150, 50), QColor(Qt::green));
    unsetenv("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OwnXServer);
    return RUN_ALL_TESTS();
}
