#include "check/VideoOutputCheck.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "platform/VideoOutputChoice.h"

namespace {

// Why mpv could not have a window of its own on this session's display; empty when it can.
QString NoX11Display()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM")
                                 .section(QLatin1Char(';'), 0, 0)
                                 .section(QLatin1Char(':'), 0, 0);
    if (!platform.isEmpty() && platform != QLatin1String("xcb"))
        return QStringLiteral("QT_QPA_PLATFORM=%1 puts the window on no X11 display").arg(platform);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("DISPLAY is not set");
    return QString();
}

} // namespace

void CheckVideoOutput(const Tfmodule& module, CheckReport& report)
{
    const QString subject = QStringLiteral("video output VideoPath=%1 VideoOutput=%2")
                                .arg(module.VideoPath, module.VideoOutput);
    const bool software = module.VideoPath == QLatin1String("software");
    if (!software && module.VideoPath != QLatin1String("native"))
        report.Problem(subject,
                       QStringLiteral("VideoPath=%1 is neither native nor software; the player "
                                      "draws the video the native way")
                           .arg(module.VideoPath),
                       QStringLiteral("set [Linux] VideoPath to native or software"));
    const std::optional<VideoOutputSetting> setting = ReadVideoOutputSetting(module.VideoOutput);
    if (!setting)
        report.Problem(subject,
                       QStringLiteral("VideoOutput=%1 is not auto, gpu or x11; the player takes "
                                      "auto")
                           .arg(module.VideoOutput),
                       QStringLiteral("set [Linux] VideoOutput to auto, gpu or x11"));

    if (software) {
        report.Ok(subject, QStringLiteral("the window draws the video (VideoPath=software); no "
                                          "GPU output"));
        return;
    }
    if (const QString why = NoX11Display(); !why.isEmpty()) {
        report.Ok(subject, QStringLiteral("the window draws the video: %1, so mpv has no window "
                                          "of its own")
                               .arg(why));
        return;
    }
    const VideoOutputChoice choice =
        ChooseVideoOutput(setting.value_or(VideoOutputSetting::Auto), FindGpuDevice());
    report.Ok(subject,
              QStringLiteral("mpv draws the video: %1; the journal's line \"MediaPlayer: mpv's "
                             "video output ...\" at the first song says which it opened")
                  .arg(choice.why));
}
