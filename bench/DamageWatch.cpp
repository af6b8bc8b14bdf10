#include "DamageWatch.h"

#include <algorithm>
#include <poll.h>
#include <stdexcept>
#include <xcb/damage.h>
#include <xcb/xcb.h>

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
    firstEvent_ = extension->first_event;
    free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                        nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_damage_damage_t damage = xcb_generate_id(connection_);
    xcb_damage_create(connection_, damage, screens.data->root,
                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(connection_);
    thread_ = std::thread([this] { Read(); });
}

DamageWatch::~DamageWatch()
{
    stopping_ = true;
    thread_.join();
    xcb_disconnect(connection_);
}

void DamageWatch::Read()
{
    pollfd watched = {xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (!stopping_) {
        poll(&watched, 1, 50);
        for (xcb_generic_event_t* event; (event = xcb_poll_for_event(connection_)); free(event)) {
            if ((event->response_type & 0x7f) != firstEvent_ + XCB_DAMAGE_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            Note(QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height),
                 notify->timestamp, Clock::now());
        }
        if (xcb_connection_has_error(connection_))
            return;
    }
}

void DamageWatch::Note(QRect drawn, std::uint32_t time, Clock::time_point read)
{
    const std::lock_guard guard(lock_);
    const QRect inside = drawn & area_;
    if (area_.isEmpty() || inside.isEmpty())
        return;
    if (time > pendingTime_ + 1) // a new millisecond: the drawing before it is done
        pendingPixels_ = 0;
    pendingTime_ = time;
    const bool counted = pendingPixels_ * 2 >= std::int64_t(area_.width()) * area_.height();
    pendingPixels_ += std::int64_t(inside.width()) * inside.height();
    if (!counted && pendingPixels_ * 2 >= std::int64_t(area_.width()) * area_.height())
        frames_.push_back({time, read});
}

void DamageWatch::Watch(QRect area)
{
    const std::lock_guard guard(lock_);
    area_ = area;
    frames_.clear();
    from_ = Clock::now();
    pendingTime_ = 0;
    pendingPixels_ = 0;
}

DamageWatch::Watched DamageWatch::Stop()
{
    const Clock::time_point to = Clock::now();
    // The reports of drawing done before now come before the answer to this request; the
    // reading thread takes them within its 50 ms poll.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::lock_guard guard(lock_);
    area_ = QRect();
    Watched watched{from_, to, {}};
    for (const Frame& frame : frames_)
        if (frame.read <= to + std::chrono::milliseconds(100))
            watched.frames.push_back(frame);
    frames_.clear();
    return watched;
}

Smoothness SmoothnessOf(const DamageWatch::Watched& watched)
{
    const auto ms = [](DamageWatch::Clock::duration span) {
        return std::chrono::duration<double, std::milli>(span).count();
    };
    Smoothness result;
    const double seconds = ms(watched.to - watched.from) / 1000.0;
    const auto& frames = watched.frames;
    result.framesPerSecond = seconds > 0 ? double(frames.size()) / seconds : 0;
    if (frames.empty()) {
        result.longestGapMs = ms(watched.to - watched.from);
        return result;
    }
    const auto gap = [&](double gapMs, double beganMs) {
        if (gapMs > result.longestGapMs) {
            result.longestGapMs = gapMs;
            result.longestGapBeganMs = beganMs;
        }
    };
    // The server's clock, in the watch's time from the first frame's reading.
    const double firstMs = ms(frames.front().read - watched.from);
    gap(firstMs, 0);
    gap(ms(watched.to - frames.back().read), ms(frames.back().read - watched.from));
    for (std::size_t i = 1; i < frames.size(); ++i)
        gap(double(frames[i].serverMs - frames[i - 1].serverMs),
            firstMs + double(frames[i - 1].serverMs - frames.front().serverMs));
    return result;
}
