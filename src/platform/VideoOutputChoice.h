#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Which of mpv's video outputs the native path asks for, from the setting [Linux] VideoOutput
// and the PC's devices: the player and the preflight check decide the same way.
enum class VideoOutputSetting {
    Auto, // the GPU output where the PC has a GPU device, else X11 images
    Gpu,  // the GPU output alone, also where no GPU device is found
    X11,  // X11 images alone
};

// The setting's text, blanks and case ignored; nothing for a text it does not know.
std::optional<VideoOutputSetting> ReadVideoOutputSetting(const QString& text);

// The folder of the PC's devices: /dev, or for tests the folder that ROOMPLAYER_TEST_DEVICES
// names (a render node can be shown there without a GPU).
QString DeviceFolder();

// The first device of a GPU that mpv's GPU output may use: a render node (Mesa's drivers,
// "<devices>/dri/renderD128") or NVIDIA's own device; empty when the PC has none.
QString FindGpuDevice(const QString& devices = DeviceFolder());

// Tests only: ROOMPLAYER_TEST_SOFTWARE_GL=1 lets mpv's GPU output run on a software GL renderer
// (Mesa's llvmpipe), which it refuses otherwise. A room PC never sets it.
bool SoftwareGlForTests();

struct VideoOutputChoice {
    QByteArray outputs; // mpv's vo list: "gpu,x11", "gpu" or "x11"
    QString why;        // in words, for the log and the check
};

// gpuDevice: what FindGpuDevice found.
VideoOutputChoice ChooseVideoOutput(VideoOutputSetting setting, const QString& gpuDevice);
