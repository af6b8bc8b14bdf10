#pragma once

#include <QRect>
#include <QRgb>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct xcb_connection_t;

// Times the frames drawn in an area of an X display, from the X server's own reports of what
// was drawn on the screen (the DAMAGE extension on the root window), so that any program's
// picture is timed the same way: the player's window and the mpv program alike. A frame is
// drawing that covers at least half of the area within one millisecond of the server's clock.
// The watch's start and end are marks on the same clock (a property changed on a window of the
// watch's own, whose change the server stamps), so that every figure is the server's: when the
// reports are read, on a thread of their own, changes nothing.
class DamageWatch {
public:
    // display: as DISPLAY names one; raises when it cannot be opened or has no DAMAGE.
    explicit DamageWatch(const char* display);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // Times on the server's clock, in milliseconds.
    struct Watched {
        std::uint32_t fromMs = 0, toMs = 0;
        std::vector<std::uint32_t> framesMs; // from fromMs to toMs
    };

    // Whether a pixel (the centre of the area, as the display shows it) is the one looked for.
    using ColourTest = bool (*)(QRgb);

    // Starts noting the frames drawn in area (root coordinates), forgetting earlier ones; raises
    // when the server does not stamp the start within a few seconds. With a colour test, the
    // area's centre is read from the display after each frame, and the first frame after which
    // it passes the test is noted (FirstColouredMs).
    void Watch(QRect area, ColourTest colour = nullptr);
    // The server's time of the first frame of this watch that showed the colour; none yet.
    // When more frames were drawn before the pixel was read, the last of them is taken.
    std::optional<std::uint32_t> FirstColouredMs();
    // The server's time now; raises as Watch does.
    std::uint32_t Now() { return Mark(); }
    // Ends the watch and returns what it saw; raises as Watch does.
    Watched Stop();

private:
    void Read();
    void Handle(const void* event);
    void Note(QRect drawn, std::uint32_t time);
    void CheckColour();
    // The server's time now: a change of the mark window's property, stamped by the server.
    std::uint32_t Mark();

    xcb_connection_t* connection_ = nullptr;
    std::uint8_t firstEvent_ = 0;
    std::uint32_t markWindow_ = 0;
    std::uint32_t root_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable marked_;
    std::uint64_t marksSent_ = 0, marksSeen_ = 0;
    std::uint32_t lastMarkMs_ = 0;
    QRect area_; // empty: not watching
    std::uint32_t pendingTime_ = 0;
    std::int64_t pendingPixels_ = 0; // drawn in the area at pendingTime_
    std::uint32_t fromMs_ = 0;       // the watch's start
    std::vector<std::uint32_t> framesMs_;
    ColourTest colour_ = nullptr;
    bool unchecked_ = false; // a frame drawn since the centre was last read
    std::optional<std::uint32_t> colouredMs_;
};

// Frames per second, the longest gap between two frames in milliseconds and the gaps longer
// than lateMs: between frames, and from the watch's start to the first frame and from the last
// to its end, so that a picture that never moves shows the whole watch as its gap.
struct Smoothness {
    double framesPerSecond = 0;
    double longestGapMs = 0;
    double longestGapBeganMs = 0; // how long after the watch's start the longest gap began
    std::size_t lateGaps = 0;
};
Smoothness SmoothnessOf(const DamageWatch::Watched& watched, double lateMs);

// The frames of a video at fps frames a second that the watch did not see drawn: the whole frame
// intervals that the watch's length holds (a picture that keeps pace draws at least that many,
// wherever its frames fall), less those drawn; none when at least that many were drawn.
double MissingFrames(const DamageWatch::Watched& watched, double fps);
