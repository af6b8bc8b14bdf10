#include "audio/TAudioVolume.h"

#include "audio/PulseCalls.h"
#include "shared/Failure.h"
#include "shared/QueuedCall.h"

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

void SignalOnStateChange(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// The sinks as the server lists them, put in the order of their index.
struct SinkListing {
    QList<std::pair<std::uint32_t, TDeviceInfo>> sinks;
    bool failed = false;
};

void CollectSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* listing = static_cast<SinkListing*>(data);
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
    if (!Finish(loop, context,
                pa_context_get_sink_info_by_name(context, utf8.constData(), ReadSinkState, &state)))
        state.found = false;
    return state;
}

} // namespace

TAudioVolume::TAudioVolume(QObject* owner)
    : QObject(owner)
{
    try {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            throw Failure(QStringLiteral("Error : Unable to instantiate device enumerator"));
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Room Player");
        if (!context_ || pa_threaded_mainloop_start(loop_) < 0)
            throw Failure(QStringLiteral("Error : Unable to instantiate device enumerator"));
        {
            LoopLock lock(loop_);
            pa_context_set_state_callback(context_, SignalOnStateChange, loop_);
            // The server named by PULSE_SERVER or the user's own; never start one of our own.
            const bool connected =
                pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                WaitFor(loop_, context_,
                        [this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
            if (!connected)
                throw SoundServerUnreachable(
                    QStringLiteral("Error : Unable to instantiate device enumerator"));
        }
        if (!ReadDeviceList())
            throw Failure(QStringLiteral("Error : Unable to retrieve device collection"));
        if (FDeviceList.isEmpty())
            throw Failure(QStringLiteral("Error : No device to be controlled"));
        if (!ReadDefaultDevice())
            throw Failure(QStringLiteral("Error : Unable to get DefaultAudioEndpoint Device"));
        FReady = true;

        // Server notifications arrive on the main loop's thread: they only post a refresh to the
        // owner's thread, once until it has run.
        LoopLock lock(loop_);
        auto onEvent = [](pa_context*, pa_subscription_event_type_t event, std::uint32_t,
                          void* data) {
            auto* self = static_cast<TAudioVolume*>(data);
            const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            // A sink's own changes (volume, state) leave the list as it is.
            if (facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_CHANGE)
                return;
            if (!self->refreshPosted_.exchange(true))
                QueueCall(self, [self] {
                    self->refreshPosted_ = false;
                    self->RefreshDeviceList();
                });
        };
        pa_context_set_subscribe_callback(context_, onEvent, this);
        bool subscribed = false;
        const auto mask =
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (!Finish(loop_, context_,
                    pa_context_subscribe(context_, mask, NoteSuccess, &subscribed)) ||
            !subscribed)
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

void TAudioVolume::Shutdown()
{
    if (context_) {
        LoopLock lock(loop_);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_) {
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
    FDefaultDevice = TDeviceInfo{};
    for (const TDeviceInfo& device : std::as_const(FDeviceList))
        if (device.DeviceId == name)
            FDefaultDevice = device;
    return true;
}

void TAudioVolume::RefreshDeviceList()
{
    // When the server does not answer, the last list stands; the selection is kept by name.
    if (ReadDeviceList())
        ReadDefaultDevice();
}

TDeviceInfo TAudioVolume::AudioDeviceInfo(std::uint32_t DeviceIndex) const
{
    return DeviceIndex < AudioDeviceCount() ? FDeviceList[qsizetype(DeviceIndex)] : TDeviceInfo{};
}

bool TAudioVolume::SelectAudioDevice(std::uint32_t DeviceIndex)
{
    if (DeviceIndex >= AudioDeviceCount())
        return false;
    const TDeviceInfo& device = FDeviceList[qsizetype(DeviceIndex)];
    if (device.DeviceId == FSelectedDevice.DeviceId)
        return false;
    SinkState state;
    {
        LoopLock lock(loop_);
        state = SinkByName(loop_, context_, device.DeviceId);
    }
    if (!state.found)
        throw Failure(
            QStringLiteral("Unable to get IMMDevice interface for device #%1").arg(DeviceIndex));
    FChannels = state.channels;
    FSelectedDevice = TDeviceInfo{state.description, device.DeviceId};
    return true;
}

float TAudioVolume::GetMasterVolume()
{
    if (FSelectedDevice.DeviceId.isEmpty())
        return 0;
    LoopLock lock(loop_);
    const SinkState state = SinkByName(loop_, context_, FSelectedDevice.DeviceId);
    if (!state.found)
        return 0;
    return std::min(1.0f, float(pa_cvolume_max(&state.volume)) / float(PA_VOLUME_NORM));
}

void TAudioVolume::SetMasterVolume(float Value)
{
    if (!(Value >= 0.0f && Value <= 1.0f) || FSelectedDevice.DeviceId.isEmpty())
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
