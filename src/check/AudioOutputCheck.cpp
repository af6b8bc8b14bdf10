/*
 * Checks that the configured device number points at an existing output device. CheckAudioOutput
 * creates a TAudioVolume, whose creation connects to the sound server and lists the devices, then
 * compares iVolMas with their count. It writes one report line on every path, and it selects no
 * device and changes no volume.
 */
#include "check/AudioOutputCheck.h"

#include "audio/TAudioVolume.h"
#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "shared/Failure.h"

#include <QStringList>
#include <memory>

namespace {

// Numbers the devices from 0, as VolMaster does, so the right setting can be read straight from
// the message.
QString DeviceList(const TAudioVolume& volume)
{
    QStringList devices;
    for (std::uint32_t i = 0; i < volume.AudioDeviceCount(); ++i) {
        const TDeviceInfo device = volume.AudioDeviceInfo(i);
        // The name and the id go in through one arg call, so a "%3" inside a device name is not
        // taken for a placeholder.
        devices.append(
            QStringLiteral("%1 \"%2\" (%3)").arg(i).arg(device.DeviceName, device.DeviceId));
    }
    return devices.join(QStringLiteral(", "));
}

} // namespace

void CheckAudioOutput(const Tfmodule& module, CheckReport& report)
{
    const QString subject = QStringLiteral("audio output VolMaster=%1").arg(module.iVolMas);
    std::unique_ptr<TAudioVolume> volume;
    try {
        volume = std::make_unique<TAudioVolume>();
    } catch (const std::exception& failure) {
        report.Problem(subject, FailureMessage(failure),
                       QStringLiteral("start the sound server (PulseAudio or PipeWire) in the "
                                      "room user's session and connect the TV's audio"));
        return;
    }
    const std::uint32_t count = volume->AudioDeviceCount();
    // Negative numbers are refused before the cast to unsigned. With two devices, 0 and 1 pass,
    // while -1 and 2 are reported.
    if (module.iVolMas < 0 || std::uint32_t(module.iVolMas) >= count) {
        report.Problem(subject,
                       QStringLiteral("there are %1 output devices: %2; the player controls no "
                                      "volume")
                           .arg(count)
                           .arg(DeviceList(*volume)),
                       QStringLiteral("set [PlayerKaraoke] VolMaster to the number of the TV's "
                                      "device"));
        return;
    }
    const TDeviceInfo selected = volume->AudioDeviceInfo(std::uint32_t(module.iVolMas));
    report.Ok(subject, QStringLiteral("selects \"%1\" (%2) of %3 output devices")
                           .arg(selected.DeviceName, selected.DeviceId)
                           .arg(count));
}
