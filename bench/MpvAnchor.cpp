/*
 * Drives mpv in two ways, both with the same key filter: as a separate program over its JSON IPC
 * socket, and as libmpv in this process, drawing into a block of memory. For libmpv, the callbacks
 * only set a flag under a mutex and signal a condition variable. The loading, playing and stopping
 * loops then wake on the calling thread, draw a frame if one is due and empty the event queue.
 * Each of these loops has a time limit, so a stalled mpv cannot hold a run for ever.
 */
#include "MpvAnchor.h"

#include "platform/AudioFilterTexts.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <clocale>
#include <mpv/client.h>
#include <mpv/render.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

QByteArray AnchorKeyFilter()
{
    return AudioFilterTexts::KeyFilter(1.0, KeyEngine::Finer);
}

QStringList MpvProgramArguments(QRect area, const char* audioOutput)
{
    // With the aspect ratio not kept, the picture fills the whole area. An area of 640 by 360 at
    // (10, 20) gives --geometry=640x360+10+20.
    return {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"),
            // Nothing that the player does not run either: no scripts (the on-screen
            // controller, the console, the statistics page and the others are scripts).
            QStringLiteral("--load-scripts=no"), QStringLiteral("--osc=no"),
            QStringLiteral("--vo=x11"), QStringLiteral("--ao=") + QLatin1String(audioOutput),
            QStringLiteral("--af=") + QString::fromLatin1(AnchorKeyFilter()),
            // the player's audio buffers, which wake the audio thread as often
            QStringLiteral("--audio-buffer=0.025"), QStringLiteral("--pulse-buffer=25"),
            QStringLiteral("--no-keepaspect"),
            QStringLiteral("--geometry=%1x%2+%3+%4")
                .arg(area.width())
                .arg(area.height())
                .arg(area.x())
                .arg(area.y())};
}

// Tries to connect up to 100 times, 20 ms apart, so a program that never opens its socket costs
// about two seconds before this raises.
MpvProgramClient::MpvProgramClient(const QString& socketPath)
    : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
    // The program makes its socket a moment after it starts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return;
        QThread::msleep(20);
    }
    // The destructor does not run for an object whose constructor throws, so the descriptor is
    // closed here.
    close(fd_);
    throw std::runtime_error("mpv's IPC socket did not take a connection");
}

MpvProgramClient::~MpvProgramClient()
{
    close(fd_);
}

QJsonObject MpvProgramClient::Request(const QJsonArray& command)
{
    // mpv takes one JSON object per line: the compact form has no line breaks of its own, and the
    // added one ends the request.
    const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("command"), command}})
                                   .toJson(QJsonDocument::Compact) +
                               '\n';
    if (write(fd_, request.constData(), size_t(request.size())) == request.size()) {
        // The two seconds apply to each read, not to the whole exchange. When they pass, read
        // returns -1, the loop ends and the request raises.
        timeval limit = {2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        QByteArray replies;
        char buffer[4096];
        // Lines without "error" are events, not the reply.
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            // A read may stop in the middle of a line, so the text is gathered and split anew each
            // time. A half line does not parse, gives an empty object and is passed over until its
            // rest has come.
            replies.append(buffer, got);
            for (const QByteArray& line : replies.split('\n')) {
                const QJsonObject reply = QJsonDocument::fromJson(line).object();
                if (reply.contains(QStringLiteral("error")))
                    return reply;
            }
        }
    }
    throw std::runtime_error("mpv's IPC socket did not answer");
}

void MpvProgramClient::Command(const QJsonArray& command)
{
    // mpv fills "error" in every reply; "success" there means that the command was taken.
    const QString error = Request(command).value(QStringLiteral("error")).toString();
    if (error != QStringLiteral("success"))
        throw std::runtime_error("mpv refused " + command.first().toString().toStdString() + ": " +
                                 error.toStdString());
}

// The connection lasts for this one question only. A reply without "data" gives an empty string.
QString MpvProgramProperty(const QString& socketPath, const char* name)
{
    return MpvProgramClient(socketPath)
        .Request({QStringLiteral("get_property_string"), QString::fromLatin1(name)})
        .value(QStringLiteral("data"))
        .toString();
}

MpvAnchor::MpvAnchor(const QByteArray& audioOutput, QSize size)
    : size_(size)
    , pixels_(std::size_t(size.width()) * size.height() * 4)
{
    // libmpv refuses to create a handle unless numbers are written in the C locale, and a Qt
    // application takes over the locale of its environment.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (!mpv_)
        return;
    mpv_set_option_string(mpv_, "config", "no");
    // Leaves the drawing to the render context below, so mpv opens no window of its own.
    mpv_set_option_string(mpv_, "vo", "libmpv");
    mpv_set_option_string(mpv_, "terminal", "no");
    mpv_set_option_string(mpv_, "idle", "yes");
    mpv_set_option_string(mpv_, "keepaspect", "no");
    if (audioOutput.startsWith("pcm:")) {
        mpv_set_option_string(mpv_, "ao", "pcm");
        // Drops the prefix: "pcm:/tmp/a.wav" writes to /tmp/a.wav.
        mpv_set_option_string(mpv_, "ao-pcm-file", audioOutput.mid(4).constData());
        mpv_set_option_string(mpv_, "ao-pcm-waveheader", "yes");
    } else {
        mpv_set_option_string(mpv_, "ao", audioOutput.constData());
    }
    mpv_set_option_string(mpv_, "af", AnchorKeyFilter().constData());
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        // A null handle marks the failed start: LoadToFirstFrame then returns -1 and the
        // destructor has nothing to free.
        mpv_ = nullptr;
        return;
    }
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render_, mpv_, params) < 0)
        render_ = nullptr;
    // Runs on mpv's threads, where libmpv must not be called back, so it only leaves word. Frames
    // and events share it, so a wake does not tell which of them came.
    const auto wake = [](void* context) {
        auto* anchor = static_cast<MpvAnchor*>(context);
        const std::lock_guard guard(anchor->lock_);
        anchor->pending_ = true;
        anchor->changed_.notify_one();
    };
    if (render_)
        mpv_render_context_set_update_callback(render_, wake, this);
    mpv_set_wakeup_callback(mpv_, wake, this);
    // The change arrives as an event, which is what wakes the waiting thread; the value itself is
    // read separately.
    mpv_observe_property(mpv_, 0, "core-idle", MPV_FORMAT_FLAG);
}

MpvAnchor::~MpvAnchor()
{
    // libmpv requires the render context to be freed before its core is destroyed.
    if (render_)
        mpv_render_context_free(render_);
    if (mpv_)
        mpv_terminate_destroy(mpv_);
}

// The flag keeps a wake that came before the wait began, which then returns at once. Several wakes
// merge into one, so the caller must take everything that is ready.
bool MpvAnchor::WaitForUpdate(int milliseconds)
{
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return pending_; });
    const bool woken = pending_;
    pending_ = false;
    return woken;
}

bool MpvAnchor::DrawFrame()
{
    if (!render_ || !(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
        return false;
    int size[2] = {size_.width(), size_.height()};
    std::size_t stride = std::size_t(size_.width()) * 4;
    char format[] = "bgr0";
    // Without this, rendering would wait for the frame's display time and delay both the measured
    // moment and the events.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels_.data()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(render_, params) >= 0;
}

MpvAnchor::Events MpvAnchor::DrainEvents()
{
    Events seen;
    // A time-out of 0 returns MPV_EVENT_NONE as soon as the queue is empty.
    for (mpv_event* event; (event = mpv_wait_event(mpv_, 0))->event_id != MPV_EVENT_NONE;) {
        if (event->event_id == MPV_EVENT_START_FILE)
            seen.started = true;
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            seen.loaded = true;
        if (event->event_id == MPV_EVENT_END_FILE)
            seen.ended = true;
    }
    return seen;
}

double MpvAnchor::Position() const
{
    // Stays 0 when mpv has no position to give, as with no file loaded.
    double position = 0;
    mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &position);
    return position;
}

double MpvAnchor::LoadToFirstFrame(const QByteArray& path,
                                   const std::function<bool(const uchar*)>& isFirstFrame,
                                   const std::function<void()>& before)
{
    if (!mpv_)
        return -1;
    // Start and load events left from an earlier file would otherwise count for the new one.
    DrainEvents();
    QElapsedTimer clock;
    clock.start();
    if (before)
        before();
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_command(mpv_, command);
    // The middle pixel, four bytes each: at 640 by 360 it begins at byte (180 * 640 + 320) * 4 =
    // 462080.
    const uchar* centre =
        pixels_.data() + (std::size_t(size_.height() / 2) * size_.width() + size_.width() / 2) * 4;
    // Frames before the new file started are the old file's, and so is a core not idle before
    // the new file was loaded.
    bool started = false, loaded = false;
    double frame = -1, playing = -1;
    while (clock.elapsed() < 10000) {
        WaitForUpdate(20);
        const Events seen = DrainEvents();
        started = started || seen.started;
        loaded = loaded || seen.loaded;
        if (!started)
            continue;
        // The two moments are noted separately, each once. A frame at 41 ms and a playing core at
        // 55 ms give 55.
        if (frame < 0 && DrawFrame() && isFirstFrame(centre))
            frame = double(clock.nsecsElapsed()) / 1e6;
        // Begins as idle, so that a failed read is not taken for playing.
        int idle = 1;
        if (playing < 0 && loaded &&
            mpv_get_property(mpv_, "core-idle", MPV_FORMAT_FLAG, &idle) >= 0 && !idle)
            playing = double(clock.nsecsElapsed()) / 1e6;
        if (frame >= 0 && playing >= 0)
            return std::max(frame, playing);
    }
    return -1;
}

bool MpvAnchor::PlayUntil(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up after 30 seconds and returns false.
    while (clock.elapsed() < 30000) {
        WaitForUpdate(20);
        DrawFrame();
        DrainEvents();
        if (Position() >= seconds)
            return true;
    }
    return false;
}

void MpvAnchor::PlayToEnd()
{
    QElapsedTimer clock;
    clock.start();
    // Returns after a minute even if no end was seen.
    while (clock.elapsed() < 60000) {
        WaitForUpdate(20);
        DrawFrame();
        if (DrainEvents().ended)
            return;
    }
}

void MpvAnchor::PlayFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        // Waits at most 20 ms, and less near the end: with 45 of 50 ms gone it waits 5. The lower
        // bound of 1 covers time running out between the two clock reads.
        WaitForUpdate(
            int(std::max<qint64>(1, std::min<qint64>(20, milliseconds - clock.elapsed()))));
        DrawFrame();
        DrainEvents();
    }
}

void MpvAnchor::StopAsync()
{
    const char* command[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, command);
}

double MpvAnchor::Stop()
{
    QElapsedTimer clock;
    clock.start();
    StopAsync();
    while (clock.elapsed() < 5000) {
        int idle = 0;
        if (mpv_get_property(mpv_, "idle-active", MPV_FORMAT_FLAG, &idle) >= 0 && idle)
            return double(clock.nsecsElapsed()) / 1e6;
        // idle-active is not observed, so it is polled with a short wait instead of relying on a
        // wake.
        WaitForUpdate(1);
        DrawFrame();
        DrainEvents();
    }
    return -1;
}
