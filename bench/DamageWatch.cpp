/*
 * Turns the X server's reports of drawn rectangles into frame times, and those into smoothness
 * figures. A reading thread takes events off the connection: rectangles go to Note, which adds up
 * their pixels until they make a frame, and property changes wake the caller waiting in Mark.
 * Watch and Stop run on the caller's thread and bracket the frames between two marks; lock_ guards
 * the state they share with the reading thread. SmoothnessOf and MissingFrames then work on the
 * returned result alone.
 */
#include "DamageWatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <stdexcept>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

// Bounds the wait in Mark: once the connection breaks, Read returns and nothing would wake the
// caller.
constexpr auto kMarkWait = std::chrono::seconds(5);

} // namespace

// A constructor that throws runs no destructor, so each failing path disconnects by itself.
DamageWatch::DamageWatch(const char* display)
{
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot open the X display");
    }
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!extension || !extension->present) {
        xcb_disconnect(connection_);
        throw std::runtime_error("the X display has no DAMAGE extension");
    }
    // The server assigns extension event codes at run time, so Handle compares against this base.
    firstEvent_ = extension->first_event;
    // DAMAGE expects the version exchange before its other requests; the reply itself is not
    // needed.
    free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                        nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    const xcb_damage_damage_t damage = xcb_generate_id(connection_);
    // Raw rectangles report each drawing operation, so the damage never has to be subtracted to
    // keep reports coming.
    xcb_damage_create(connection_, damage, screens.data->root,
                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // Never mapped: it only carries the property whose changes mark the watch's start and end.
    markWindow_ = xcb_generate_id(connection_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, 0, markWindow_, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_flush(connection_);
    // Started last, because Read uses the connection and the event base set above.
    thread_ = std::thread([this] { Read(); });
}

DamageWatch::~DamageWatch()
{
    stopping_ = true;
    // Read sees the flag within about one 50 ms poll; the connection may be closed only after it
    // has ended.
    thread_.join();
    xcb_disconnect(connection_);
}

void DamageWatch::Read()
{
    pollfd watched = {xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (!stopping_) {
        poll(&watched, 1, 50);
        for (xcb_generic_event_t* event; (event = xcb_poll_for_event(connection_)); free(event))
            Handle(event);
        CheckColour();
        if (xcb_connection_has_error(connection_))
            return;
    }
}

void DamageWatch::Handle(const void* event)
{
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // The top bit only tells that a client sent the event, so it is masked off before comparing
    // types.
    const std::uint8_t type = generic->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
        const std::lock_guard guard(lock_);
        lastMarkMs_ = notify->time;
        ++marksSeen_;
        marked_.notify_all();
    } else if (type == firstEvent_ + XCB_DAMAGE_NOTIFY) {
        const auto* notify = static_cast<const xcb_damage_notify_event_t*>(event);
        Note(QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height),
             notify->timestamp);
    }
}

// Runs on the reading thread and stops asking once the colour was found. The lock is released
// during the round trip to the server, so Watch can change the state meanwhile.
void DamageWatch::CheckColour()
{
    QPoint centre;
    ColourTest colour = nullptr;
    {
        const std::lock_guard guard(lock_);
        if (!colour_ || colouredMs_ || !unchecked_)
            return;
        // Cleared before the pixel is read, so that a frame noted during the read asks for another
        // check.
        unchecked_ = false;
        colour = colour_;
        centre = area_.center();
    }
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(centre.x()),
                      std::int16_t(centre.y()), 1, 1, ~0u),
        nullptr);
    // Frames reported before the pixel was read were drawn before it: noted first.
    for (xcb_generic_event_t* event; (event = xcb_poll_for_queued_event(connection_)); free(event))
        Handle(event);
    // Left only after the queued events were handled, so a failed read loses no frame.
    if (!image)
        return;
    // A 24-bit display's pixels are 32 bits, blue in the lowest byte.
    bool passes = false;
    if (xcb_get_image_data_length(image) >= 4) {
        const std::uint8_t* pixel = xcb_get_image_data(image);
        passes = colour(qRgb(pixel[2], pixel[1], pixel[0]));
    }
    free(image);
    const std::lock_guard guard(lock_);
    // Checked again because a new watch may have begun during the read, with another test or no
    // frames yet.
    if (passes && colour_ == colour && !colouredMs_ && !framesMs_.empty())
        colouredMs_ = framesMs_.back();
}

std::optional<std::uint32_t> DamageWatch::FirstColouredMs()
{
    const std::lock_guard guard(lock_);
    return colouredMs_;
}

void DamageWatch::Note(QRect drawn, std::uint32_t time)
{
    const std::lock_guard guard(lock_);
    const QRect inside = drawn & area_;
    if (area_.isEmpty() || inside.isEmpty())
        return;
    if (time > pendingTime_ + 1) // a new millisecond: the drawing before it is done
        pendingPixels_ = 0;
    pendingTime_ = time;
    // A frame is noted only by the rectangle that crosses half the area. In a 640x360 area (230400
    // pixels), strips of 640x90 add 57600 each: the second reaches 115200 and notes the frame, the
    // third and fourth add nothing.
    const bool counted = pendingPixels_ * 2 >= std::int64_t(area_.width()) * area_.height();
    pendingPixels_ += std::int64_t(inside.width()) * inside.height();
    if (!counted && pendingPixels_ * 2 >= std::int64_t(area_.width()) * area_.height()) {
        framesMs_.push_back(time);
        unchecked_ = true;
    }
}

// Each call takes a number and waits until that many marks were reported. The wait releases lock_,
// which Handle needs to count them; a caller must therefore not hold it already.
std::uint32_t DamageWatch::Mark()
{
    std::unique_lock guard(lock_);
    const std::uint64_t mark = ++marksSent_;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, markWindow_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 4, "mark");
    xcb_flush(connection_);
    // The server sends its reports in the order it did the work: once the mark's report is
    // read, so is every frame drawn before it.
    if (!marked_.wait_for(guard, kMarkWait, [&] { return marksSeen_ >= mark; }))
        throw std::runtime_error("the X server did not report the watch's mark");
    return lastMarkMs_;
}

// The state is reset before the mark is sent, so that a frame drawn right after the mark already
// counts. The lock is dropped in between because Mark takes it itself.
void DamageWatch::Watch(QRect area, ColourTest colour)
{
    {
        const std::lock_guard guard(lock_);
        area_ = area;
        colour_ = colour;
        unchecked_ = false;
        colouredMs_.reset();
        framesMs_.clear();
        pendingTime_ = 0;
        pendingPixels_ = 0;
    }
    // Drawing stamped before the mark, reported meanwhile, is left out when the watch stops.
    const std::uint32_t from = Mark();
    const std::lock_guard guard(lock_);
    fromMs_ = from;
}

DamageWatch::Watched DamageWatch::Stop()
{
    // Marked while the area is still set: emptying it first would make Note drop frames whose
    // reports are still on their way.
    const std::uint32_t to = Mark();
    const std::lock_guard guard(lock_);
    area_ = QRect();
    colour_ = nullptr;
    Watched watched{fromMs_, to, {}};
    for (const std::uint32_t frame : framesMs_)
        if (frame >= watched.fromMs && frame <= to)
            watched.framesMs.push_back(frame);
    framesMs_.clear();
    return watched;
}

// With a watch from 1000 to 2000, frames at 1040 and 1080 and lateMs 50, the gaps are 40, 40 and
// 920: 2 frames per second, one late gap, the longest beginning at 80.
Smoothness SmoothnessOf(const DamageWatch::Watched& watched, double lateMs)
{
    Smoothness result;
    const double seconds = double(watched.toMs - watched.fromMs) / 1000.0;
    const auto& frames = watched.framesMs;
    result.framesPerSecond = seconds > 0 ? double(frames.size()) / seconds : 0;
    const auto gap = [&](std::uint32_t fromMs, std::uint32_t toMs) {
        if (double(toMs - fromMs) > lateMs)
            ++result.lateGaps;
        // Strictly longer, so of equal gaps the earliest is kept.
        if (double(toMs - fromMs) > result.longestGapMs) {
            result.longestGapMs = double(toMs - fromMs);
            result.longestGapBeganMs = double(fromMs - watched.fromMs);
        }
    };
    std::uint32_t previous = watched.fromMs;
    for (const std::uint32_t frame : frames) {
        gap(previous, frame);
        previous = frame;
    }
    gap(previous, watched.toMs);
    return result;
}

double MissingFrames(const DamageWatch::Watched& watched, double fps)
{
    // 10010 ms at 25 fps hold 250.25 intervals, floored to 250; with 248 frames drawn, 2 are
    // missing.
    const double expected = double(watched.toMs - watched.fromMs) * fps / 1000.0;
    return std::max(0.0, std::floor(expected) - double(watched.framesMs.size()));
}
