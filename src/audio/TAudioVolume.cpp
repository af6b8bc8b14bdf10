#include "audio/TAudioVolume.h"

#include "audio/PulseCalls.h"
#include "shared/Failure.h"
#include "shared/QueuedCall.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>
#include <utility>

using pulsecalls::Finish;
using pulsecalls::LoopLock;
using pulsecalls::WaitFor;

namespace {

// Waits between tries to reach a server that went away: doubled after each failed try, from the
// first to the last, then the last again until the server answers.
constexpr int FirstRetryMilliseconds = 500;
constexpr int LastRetryMilliseconds = 4000;

// The sinks as the server lists them, put in the order of their index.
struct SinkListing {
    QList<std::pair<std::uint32_t, TDeviceInfo>> sinks;
    bool failed = false;
};

void CollectSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* listing = static_cast<SinkListing*>(data);
    // The server calls once per sink with eol 0, then once more with eol above 0 at the end or
    // below 0 on an error. info is valid only during the call, so its texts are copied.
    if (eol < 0)
        listing->failed = true;
    else if (!eol && info)
        listing->sinks.append({info->index, TDeviceInfo{QString::fromUtf8(info->description),
                                                        QString::fromUtf8(info->name)}});
}

// One sink's state, read by name.
struct SinkState {
    bool found = false;
    QString description;
    pa_cvolume volume{};
    std::uint32_t channels = 0;
};

void ReadSinkState(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* state = static_cast<SinkState*>(data);
    // For an unknown name only the closing call comes, so found stays false.
    if (eol || !info)
        return;
    state->found = true;
    state->description = QString::fromUtf8(info->description);
    state->volume = info->volume;
    state->channels = info->channel_map.channels;
}

void ReadDefaultSinkName(pa_context*, const pa_server_info* info, void* data)
{
    if (info && info->default_sink_name)
        *static_cast<QString*>(data) = QString::fromUtf8(info->default_sink_name);
}

void NoteSuccess(pa_context*, int success, void* data)
{
    *static_cast<bool*>(data) = success != 0;
}

SinkState SinkByName(pa_threaded_mainloop* loop, pa_context* context, const QString& name)
{
    SinkState state;
    const QByteArray utf8 = name.toUtf8();
    // The caller holds the lock. Finish returns only after the query has ended or been cancelled,
    // so the callback cannot write to the local state later. A query cut short counts as not
    // found.
    if (!Finish(loop, context,
                pa_context_get_sink_info_by_name(context, utf8.constData(), ReadSinkState, &state)))
        state.found = false;
    return state;
}

} // namespace

// What the callbacks of one connection know: its owner and which of the owner's connections it
// is, so that a late word of a connection already dropped is ignored.
struct TAudioVolume::Link {
    TAudioVolume* owner;
    pa_threaded_mainloop* loop;
    std::uint64_t generation;
};

TAudioVolume::TAudioVolume(QObject* owner)
    : QObject(owner)
{
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &TAudioVolume::TryAgain);
    try {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0)
            throw Failure(QStringLiteral("Error : Unable to instantiate device enumerator"));
        const bool started = StartConnecting();
        if (!context_)
            throw Failure(QStringLiteral("Error : Unable to instantiate device enumerator"));
        {
            LoopLock lock(loop_);
            const bool connected = started && WaitFor(loop_, context_, [this] {
                                       return pa_context_get_state(context_) == PA_CONTEXT_READY;
                                   });
            if (!connected)
                throw SoundServerUnreachable(
                    QStringLiteral("Error : Unable to instantiate device enumerator"));
        }
        connected_ = true;
        if (!ReadDeviceList())
            throw Failure(QStringLiteral("Error : Unable to retrieve device collection"));
        if (FDeviceList.isEmpty())
            throw Failure(QStringLiteral("Error : No device to be controlled"));
        if (!ReadDefaultDevice())
            throw Failure(QStringLiteral("Error : Unable to get DefaultAudioEndpoint Device"));
        FReady = true;
        if (!Subscribe())
            throw Failure(
                QStringLiteral("Error : Unable to register EndpointNotificationCallback"));
    } catch (...) {
        Shutdown();
        throw;
    }
}

TAudioVolume::~TAudioVolume()
{
    Shutdown();
}

bool TAudioVolume::StartConnecting()
{
    DropConnection();
    LoopLock lock(loop_);
    link_ = std::make_unique<Link>(Link{this, loop_, ++generation_});
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Room Player");
    if (!context_)
        return false;
    // The callbacks run on the main loop's thread: they only wake a waiting caller and post to
    // the owner's thread.
    auto onState = [](pa_context* context, void* data) {
        const auto* link = static_cast<const Link*>(data);
        pa_threaded_mainloop_signal(link->loop, 0);
        const pa_context_state_t state = pa_context_get_state(context);
        const bool ready = state == PA_CONTEXT_READY;
        if (!ready && PA_CONTEXT_IS_GOOD(state))
            return;
        TAudioVolume* self = link->owner;
        const std::uint64_t generation = link->generation;
        QueueCall(self, [self, generation, ready] { self->ConnectionChanged(generation, ready); });
    };
    auto onEvent = [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* data) {
        auto* self = static_cast<TAudioVolume*>(data);
        const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A sink's own changes (volume, state) leave the list as it is.
        if (facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_CHANGE)
            return;
        // Once until the refresh has run.
        if (!self->refreshPosted_.exchange(true))
            QueueCall(self, [self] {
                self->refreshPosted_ = false;
                self->RefreshDeviceList();
            });
    };
    pa_context_set_state_callback(context_, onState, link_.get());
    pa_context_set_subscribe_callback(context_, onEvent, this);
    // The server named by PULSE_SERVER or the user's own; never start one of our own.
    return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

bool TAudioVolume::Subscribe()
{
    LoopLock lock(loop_);
    bool subscribed = false;
    const auto mask =
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    return Finish(loop_, context_,
                  pa_context_subscribe(context_, mask, NoteSuccess, &subscribed)) &&
           subscribed;
}

void TAudioVolume::ConnectionChanged(std::uint64_t generation, bool ready)
{
    if (generation != generation_)
        return; // a connection dropped since
    if (ready) {
        if (!connected_)
            Reconnected();
        return;
    }
    // The server went away, or a try to reach it again did not get through.
    if (connected_) {
        connected_ = false;
        away_.start();
        retryMilliseconds_ = 0;
    }
    DropConnection();
    RetryLater();
}

void TAudioVolume::TryAgain()
{
    if (StartConnecting())
        return;    // the connection's state callback says how it went
    ++generation_; // what the failed try may still post is stale
    DropConnection();
    RetryLater();
}

void TAudioVolume::RetryLater()
{
    retryMilliseconds_ = retryMilliseconds_ == 0
                             ? FirstRetryMilliseconds
                             : std::min(2 * retryMilliseconds_, LastRetryMilliseconds);
    retry_->start(retryMilliseconds_);
}

void TAudioVolume::Reconnected()
{
    connected_ = true;
    retryMilliseconds_ = 0;
    // A step that fails here fails because the server went again, which its state callback
    // reports by itself.
    Subscribe();
    if (ReadDeviceList())
        ReadDefaultDevice();
    // The server's sinks are new ones: the device is found again by its number.
    FSelectedDevice = TDeviceInfo{};
    FChannels = 0;
    if (selectedNumber_ && *selectedNumber_ < AudioDeviceCount())
        SelectByNumber(*selectedNumber_);
    if (wantedVolume_)
        SetMasterVolume(*wantedVolume_);
    emit SoundServerBack(away_.elapsed());
}

void TAudioVolume::DropConnection()
{
    if (!context_)
        return;
    LoopLock lock(loop_);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void TAudioVolume::Shutdown()
{
    connected_ = false;
    if (loop_) {
        DropConnection();
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

bool TAudioVolume::ReadDeviceList()
{
    SinkListing listing;
    {
        LoopLock lock(loop_);
        if (!Finish(loop_, context_,
                    pa_context_get_sink_info_list(context_, CollectSink, &listing)) ||
            listing.failed)
            return false;
    }
    // Sinks with the server indexes 7 and 2 get the positions 1 and 0, whatever order the server
    // listed them in.
    std::sort(listing.sinks.begin(), listing.sinks.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    FDeviceList.clear();
    for (const auto& sink : std::as_const(listing.sinks))
        FDeviceList.append(sink.second);
    return true;
}

bool TAudioVolume::ReadDefaultDevice()
{
    QString name;
    {
        LoopLock lock(loop_);
        if (!Finish(loop_, context_,
                    pa_context_get_server_info(context_, ReadDefaultSinkName, &name)))
            return false;
    }
    // A default sink that is not in the list leaves this empty, and the method still gives true;
    // false means only that the server did not answer.
    FDefaultDevice = TDeviceInfo{};
    for (const TDeviceInfo& device : std::as_const(FDeviceList))
        if (device.DeviceId == name)
            FDefaultDevice = device;
    return true;
}

void TAudioVolume::RefreshDeviceList()
{
    // When the server does not answer, the last list stands; the selection is kept by name.
    if (connected_ && ReadDeviceList())
        ReadDefaultDevice();
}

TDeviceInfo TAudioVolume::AudioDeviceInfo(std::uint32_t DeviceIndex) const
{
    // DeviceIndex is a position in FDeviceList, not the server's own index; beyond the end it
    // gives an empty entry.
    return DeviceIndex < AudioDeviceCount() ? FDeviceList[qsizetype(DeviceIndex)] : TDeviceInfo{};
}

bool TAudioVolume::SelectAudioDevice(std::uint32_t DeviceIndex)
{
    if (!connected_) {
        selectedNumber_ = DeviceIndex; // selected once the server is back
        return false;
    }
    if (DeviceIndex >= AudioDeviceCount())
        return false;
    if (FDeviceList[qsizetype(DeviceIndex)].DeviceId == FSelectedDevice.DeviceId)
        return false;
    if (!SelectByNumber(DeviceIndex))
        throw Failure(
            QStringLiteral("Unable to get IMMDevice interface for device #%1").arg(DeviceIndex));
    selectedNumber_ = DeviceIndex;
    return true;
}

bool TAudioVolume::SelectByNumber(std::uint32_t DeviceIndex)
{
    const QString name = FDeviceList[qsizetype(DeviceIndex)].DeviceId;
    SinkState state;
    {
        LoopLock lock(loop_);
        state = SinkByName(loop_, context_, name);
    }
    if (!state.found)
        return false;
    FChannels = state.channels;
    FSelectedDevice = TDeviceInfo{state.description, name};
    return true;
}

float TAudioVolume::GetMasterVolume()
{
    if (!connected_ || FSelectedDevice.DeviceId.isEmpty())
        return 0;
    LoopLock lock(loop_);
    const SinkState state = SinkByName(loop_, context_, FSelectedDevice.DeviceId);
    if (!state.found)
        return 0;
    return std::min(1.0f, float(pa_cvolume_max(&state.volume)) / float(PA_VOLUME_NORM));
}

void TAudioVolume::SetMasterVolume(float Value)
{
    if (!(Value >= 0.0f && Value <= 1.0f) || !selectedNumber_)
        return;
    wantedVolume_ = Value;
    if (!connected_ || FSelectedDevice.DeviceId.isEmpty())
        return;
    LoopLock lock(loop_);
    SinkState state = SinkByName(loop_, context_, FSelectedDevice.DeviceId);
    if (!state.found || !pa_cvolume_valid(&state.volume))
        return;
    // The loudest channel gets the value and the others keep their share of it.
    pa_cvolume_scale(&state.volume, pa_volume_t(std::lround(double(Value) * PA_VOLUME_NORM)));
    const QByteArray name = FSelectedDevice.DeviceId.toUtf8();
    bool applied = false;
    Finish(loop_, context_,
           pa_context_set_sink_volume_by_name(context_, name.constData(), &state.volume,
                                              NoteSuccess, &applied));
}
