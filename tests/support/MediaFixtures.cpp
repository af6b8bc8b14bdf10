/*
 * Makes small test videos by running ffmpeg as a child process. MakeKaraokeVideo assembles
 * synthetic inputs, stream mapping and the codecs that CodecArguments picks from the extension,
 * then hands the list to RunFfmpeg, which creates the folder, waits and checks the result. A
 * failure is recorded on the running test, and the empty path returned tells the caller.
 */
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList CodecArguments(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("mpg") || extension == QLatin1String("mpeg") ||
        extension == QLatin1String("vob"))
        return {"-c:v", "mpeg2video", "-q:v", "4", "-c:a", "mp2", "-b:a", "128k", "-f", "vob"};
    if (extension == QLatin1String("dat"))
        return {"-c:v", "mpeg1video", "-q:v", "4", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"};
    // No -f here, so ffmpeg picks the container from the extension itself.
    return {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "aac", "-b:a", "96k"};
}

} // namespace

QString RunFfmpeg(const QString& path, const QStringList& arguments)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-y", "-loglevel", "error"} + arguments << path);
    const bool finished = ffmpeg.waitForFinished(120000);
    // A zero exit code alone does not suffice: the output must exist as a file too.
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 ||
        !QFileInfo(path).isFile()) {
        ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": "
                      << (ffmpeg.error() == QProcess::FailedToStart
                              ? std::string("ffmpeg did not start")
                              : ffmpeg.readAll().toStdString());
        return QString();
    }
    return path;
}

QString MakeKaraokeVideo(const QString& path, double seconds, int firstToneHz, int secondToneHz,
                         int channels)
{
    const QString length = QString::number(seconds, 'f', 3);
    const auto tone = [&](int hertz) {
        return QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
            .arg(hertz)
            .arg(length);
    };
    QStringList arguments{
        "-f", "lavfi", "-i", QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(length),
        "-f", "lavfi", "-i", tone(firstToneHz)};
    if (secondToneHz > 0)
        arguments << "-f"
                  << "lavfi"
                  << "-i" << tone(secondToneHz);
    // Explicit maps are needed because ffmpeg by default keeps just one audio stream. Input 0 is
    // the picture; inputs 1 and 2 are the tones, so 2:a may be mapped only if the second tone was
    // added.
    arguments << "-map"
              << "0:v"
              << "-map"
              << "1:a";
    if (secondToneHz > 0)
        arguments << "-map"
                  << "2:a";
    arguments << "-ac" << QString::number(channels) << "-pix_fmt"
              << "yuv420p";
    return RunFfmpeg(path, arguments << CodecArguments(path));
}
