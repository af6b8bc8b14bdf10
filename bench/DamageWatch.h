#pragma once

#include <QRect>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct xcb_connection_t;

// Times the frames drawn in an area of an X display, from the X server's own reports of what
// was drawn on the screen (the DAMAGE extension on the root window), so that any program's
// picture is timed the same way: the player's window and the mpv program alike. A frame is
// drawing that covers at least half of the area within one millisecond of the server's clock;
// the reports are read on a thread of their own, so a busy window thread does not delay them.
class DamageWatch {
public:
    // display: as DISPLAY names one; raises when it cannot be opened or has no DAMAGE.
    explicit DamageWatch(const char* display);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    using Clock = std::chrono::steady_clock;
    struct Frame {
        std::uint32_t serverMs; // the server's time of the drawing
        Clock::time_point read; // when its report was read
    };
    struct Watched {
        Clock::time_point from, to;
        std::vector<Frame> frames;
    };

    // Starts noting the frames drawn in area (root coordinates), forgetting earlier ones.
    void Watch(QRect area);
    // Ends the watch and returns what it saw.
    Watched Stop();

private:
    void Read();
    void Note(QRect drawn, std::uint32_t time, Clock::time_point read);

    xcb_connection_t* connection_ = nullptr;
    std::uint8_t firstEvent_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::mutex lock_;
    QRect area_; // empty: not watching
    std::uint32_t pendingTime_ = 0;
    std::int64_t pendingPixels_ = 0; // drawn in the area at pendingTime_
    Clock::time_point from_;
    std::vector<Frame> frames_;
};

// Frames per second and the longest gap between two frames in milliseconds: between frames by
// the server's clock, and from the watch's start to the first frame and from the last to its
// end, so that a picture that never moves shows the whole watch as its gap.
struct Smoothness {
    double framesPerSecond = 0;
    double longestGapMs = 0;
    double longestGapBeganMs = 0; // how long after the watch's start the longest gap began
};
Smoothness SmoothnessOf(const DamageWatch::Watched& watched);
