#pragma once

#include "shared/Failure.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

struct pa_threaded_mainloop;
struct pa_context;

// One audio output device: a sink of the sound server (PulseAudio, or PipeWire through its pulse
// server).
struct TDeviceInfo {
    QString DeviceName; // the sink's description, as sound settings show it
    QString DeviceId;   // the sink's name, which stays the same while the sink exists
};

// The sound server could not be reached (not started yet, or gone): the same step may succeed
// once it is up.
class SoundServerUnreachable : public Failure {
public:
    using Failure::Failure;
};

// The master volume of one audio output device of the PC. The devices are the sinks of the sound
// server, numbered from 0 in the order of their sink index (the order they appeared in), so a
// number keeps pointing at the same sink until a sink before it goes away.
//
// Creation connects to the server (PULSE_SERVER, or the user's default) and lists the sinks; it
// raises SoundServerUnreachable when the server does not take the connection, a Failure when it
// cannot list the sinks, or "Error : No device to be controlled" when there are none.
// No device is selected at first. Added or removed sinks refresh the list on the owner's thread;
// the selected device stays selected, by its name.
//
// A server that goes away (a crash, an update, a session restart) is connected to again by
// itself, with a back-off, on the owner's thread: the device is then selected again by the number
// it was selected with, the last volume asked for is set on it, and SoundServerBack reports how
// long the server was away. Meanwhile the volume calls only keep what they were asked.
//
// Every call waits for the server's answer for at most a few seconds and may be made from the
// thread that owns the object; volume calls never raise.
class TAudioVolume : public QObject {
    Q_OBJECT
public:
    explicit TAudioVolume(QObject* owner = nullptr);
    ~TAudioVolume() override;
    TAudioVolume(const TAudioVolume&) = delete;
    TAudioVolume& operator=(const TAudioVolume&) = delete;

    // False, changing nothing, for a number not below the device count or for the device already
    // selected; true once the device is selected. Raises a Failure when the server cannot tell
    // about the device. While the server is away: false, and the number is selected once it is
    // back.
    bool SelectAudioDevice(std::uint32_t DeviceIndex);
    // The selected device's volume, 0.0 to 1.0 (the loudest channel; above 100% reads as 1.0);
    // 0 with no device selected or when the server does not answer.
    float GetMasterVolume();
    // Sets the selected device's volume, keeping the balance of its channels; values outside 0.0
    // to 1.0 are ignored, and so is everything before a device is selected. While the server is
    // away the value is set once it is back.
    void SetMasterVolume(float Value);

    TDeviceInfo AudioDeviceInfo(std::uint32_t DeviceIndex) const; // empty outside the list
    std::uint32_t AudioDeviceCount() const { return std::uint32_t(FDeviceList.size()); }
    TDeviceInfo SelectedDevice() const { return FSelectedDevice; }
    TDeviceInfo DefaultAudioDevice() const { return FDefaultDevice; }
    bool Ready() const { return FReady; }
    std::uint32_t Channels() const { return FChannels; } // of the selected device

    // Reads the sinks again; the notifications of the server do this by themselves.
    void RefreshDeviceList();

    // False from the moment the server is found gone until it is connected to again.
    bool Connected() const { return connected_; }

signals:
    // The server is connected to again after it went away; the device and its volume are set
    // again already. awayMilliseconds: from the loss being seen to the new connection.
    void SoundServerBack(qint64 awayMilliseconds);

private:
    struct Link;

    bool StartConnecting();
    void TryAgain();
    bool Subscribe();
    bool ReadDeviceList();
    bool ReadDefaultDevice();
    bool SelectByNumber(std::uint32_t DeviceIndex);
    void ConnectionChanged(std::uint64_t generation, bool ready);
    void Reconnected();
    void RetryLater();
    void DropConnection();
    void Shutdown();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::unique_ptr<Link> link_; // what the connection's callbacks know of it
    std::uint64_t generation_ = 0;
    std::atomic<bool> refreshPosted_{false};

    bool connected_ = false;
    QElapsedTimer away_;        // since the loss was seen
    QTimer* retry_ = nullptr;   // the next try to connect again
    int retryMilliseconds_ = 0; // the wait before that try, doubled after each failed one
    std::optional<std::uint32_t> selectedNumber_; // the number the device was selected with
    std::optional<float> wantedVolume_;           // the last volume asked for

    bool FReady = false;
    std::uint32_t FChannels = 0;
    TDeviceInfo FSelectedDevice;
    TDeviceInfo FDefaultDevice;
    QList<TDeviceInfo> FDeviceList; // index = device number
};
