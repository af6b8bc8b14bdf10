/*
 * Turns the setting's text and the devices found into the list of video outputs for mpv, with a
 * reason in words. The text is read into a setting, the device search gives a path or an empty
 * string, and the choice combines both; only the automatic setting depends on the path.
 */
#include "platform/VideoOutputChoice.h"

#include <QDir>
#include <QFileInfo>

std::optional<VideoOutputSetting> ReadVideoOutputSetting(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("auto"))
        return VideoOutputSetting::Auto;
    if (value == QLatin1String("gpu"))
        return VideoOutputSetting::Gpu;
    if (value == QLatin1String("x11"))
        return VideoOutputSetting::X11;
    // An empty text ends here too, so it does not count as auto.
    return std::nullopt;
}

QString FindGpuDevice(const QString& devices)
{
    const QDir dri(devices + QStringLiteral("/dri"));
    // Device nodes are not regular files, so QDir::Files alone would leave them out; QDir::System
    // brings them in. Sorting by name makes the pick repeatable: with renderD128 and renderD129
    // present, renderD128 is taken.
    const QStringList nodes =
        dri.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files, QDir::Name);
    if (!nodes.isEmpty())
        return dri.filePath(nodes.first());
    const QString nvidia = devices + QStringLiteral("/nvidia0");
    return QFileInfo::exists(nvidia) ? nvidia : QString();
}

QString DeviceFolder()
{
    const QString test = qEnvironmentVariable("ROOMPLAYER_TEST_DEVICES");
    return test.isEmpty() ? QStringLiteral("/dev") : test;
}

bool SoftwareGlForTests()
{
    return qEnvironmentVariable("ROOMPLAYER_TEST_SOFTWARE_GL") == QLatin1String("1");
}

VideoOutputChoice ChooseVideoOutput(VideoOutputSetting setting, const QString& gpuDevice)
{
    switch (setting) {
    case VideoOutputSetting::Gpu:
        return {"gpu", QStringLiteral("the GPU output alone (VideoOutput=gpu)")};
    case VideoOutputSetting::X11:
        return {"x11", QStringLiteral("X11 images (VideoOutput=x11)")};
    case VideoOutputSetting::Auto:
        break;
    }
    if (gpuDevice.isEmpty())
        return {"x11", QStringLiteral("X11 images: no GPU device (no render node in /dev/dri, "
                                      "no /dev/nvidia0)")};
    return {"gpu,x11",
            QStringLiteral("the GPU output (GPU device %1), X11 images if it cannot start")
                .arg(gpuDevice)};
}
