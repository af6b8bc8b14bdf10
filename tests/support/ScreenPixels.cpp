/*
 * Runs a test program against an X server it starts itself, and reads and compares what that
 * screen shows. Googletest sets global environments up in the order they were added and tears them
 * down in reverse, so the server is there before QApplication connects and goes after it.
 * ScreenArea fetches pictures from the server that DISPLAY names; ChangedShare and NewWhitePixels
 * each compare two of them.
 */
#include "support/ScreenPixels.h"

#include "support/PrivateDisplay.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class OwnXServer : public ::testing::Environment {
public:
    explicit OwnXServer(const char* screen)
        : screen_(screen)
    {
    }
    void SetUp() override
    {
        server_ = std::make_unique<PrivateDisplay>(screen_);
        ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
        // Overwrites an inherited DISPLAY, since both Qt and the XOpenDisplay(nullptr) in
        // ScreenArea take the server's name from it.
        setenv("DISPLAY", server_->Name().c_str(), 1);
    }
    void TearDown() override { server_.reset(); }

private:
    const char* screen_;
    std::unique_ptr<PrivateDisplay> server_;
};

// Qt opens the display when the application is made, after the server's set-up.
class ApplicationOnIt : public ::testing::Environment {
public:
    ApplicationOnIt(int& argc, char** argv)
        : argc_(argc)
        , argv_(argv)
    {
    }
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> application_;
};

bool NearlyWhite(QRgb p)
{
    return qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220;
}

} // namespace

int RunTestsOnOwnXServer(int argc, char** argv, const char* screen)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The display is the test's own: Qt draws on it as on a room PC's.
    unsetenv("QT_QPA_PLATFORM");
    ::testing::AddGlobalTestEnvironment(new OwnXServer(screen));
    // QApplication keeps a reference to its argc, so the number must outlive it; 1 shows Qt the
    // program name alone.
    static int count = 1;
    ::testing::AddGlobalTestEnvironment(new ApplicationOnIt(count, argv));
    return RUN_ALL_TESTS();
}

QImage ScreenArea(QRect area)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return QImage();
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(),
                             unsigned(area.width()), unsigned(area.height()), AllPlanes, ZPixmap);
    QImage picture;
    // Only 32 bits a pixel fit Format_RGB32; other layouts give a null picture. The QImage merely
    // borrows the buffer that XDestroyImage frees, hence the deep copy first.
    if (shot && shot->bits_per_pixel == 32)
        picture = QImage(reinterpret_cast<const uchar*>(shot->data), shot->width, shot->height,
                         shot->bytes_per_line, QImage::Format_RGB32)
                      .copy();
    if (shot)
        XDestroyImage(shot);
    XCloseDisplay(display);
    return picture;
}

double ChangedShare(const QImage& a, const QImage& b)
{
    // Two null pictures have equal sizes, so the second check keeps the division below from being
    // 0/0.
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A channel going from 100 to 124 is no change, to 125 it is.
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++changed;
        }
    return double(changed) / (double(a.width()) * a.height());
}

int NewWhitePixels(const QImage& before, const QImage& after)
{
    if (before.size() != after.size())
        return 0;
    int white = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            white += NearlyWhite(after.pixel(x, y)) && !NearlyWhite(before.pixel(x, y));
    return white;
}
