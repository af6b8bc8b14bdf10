/*
 * Records a PulseAudio sink's monitor by letting parec write headerless floats to a file in a
 * temporary folder, which Stop reads back as samples. The constructor prepares the sink before
 * parec starts; the destructor ends parec first and then undoes the sink set-up. The strings
 * module_ and previousDefault_ tell it what there is to undo.
 */
#include "support/SinkRecorder.h"

#include "support/Pactl.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr int Rate = 48000;

} // namespace

SinkRecorder::SinkRecorder(const QString& sinkName, Sink sink)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        ADD_FAILURE() << "recording needs the PulseAudio server that scripts/test starts";
        return;
    }
    if (sink == Sink::Own) {
        // Asked before the new sink becomes the default, or the old one's name would be lost.
        previousDefault_ = Pactl({QStringLiteral("get-default-sink")});
        module_ = Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                         QStringLiteral("sink_name=") + sinkName});
        Pactl({QStringLiteral("set-default-sink"), sinkName});
    }
    parec_.setStandardOutputFile(folder_.filePath(QStringLiteral("monitor.raw")));
    parec_.start(QStringLiteral("parec"),
                 {QStringLiteral("--device=") + sinkName + QStringLiteral(".monitor"),
                  QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
                  QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--raw")});
    if (!parec_.waitForStarted(10000))
        ADD_FAILURE() << "parec did not start";
}

SinkRecorder::~SinkRecorder()
{
    StopRecording();
    if (!previousDefault_.isEmpty())
        Pactl({QStringLiteral("set-default-sink"), previousDefault_});
    if (!module_.isEmpty())
        Pactl({QStringLiteral("unload-module"), module_});
}

void SinkRecorder::StopRecording()
{
    // Stop and the destructor both come here, so a second call finds parec ended and does nothing.
    // Waiting for its end lets Stop read a file that is no longer growing.
    if (parec_.state() != QProcess::NotRunning) {
        parec_.terminate();
        parec_.waitForFinished(10000);
    }
}

Sound SinkRecorder::Stop()
{
    StopRecording();
    Sound sound;
    sound.rate = Rate;
    QFile raw(folder_.filePath(QStringLiteral("monitor.raw")));
    if (!raw.open(QIODevice::ReadOnly))
        return sound;
    const QByteArray bytes = raw.readAll();
    sound.samples.reserve(bytes.size() / 4);
    // Four bytes make one sample and an incomplete last one is dropped: 4802 bytes give 1200
    // samples, 25 ms at 48000 Hz.
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
        float value;
        std::memcpy(&value, bytes.constData() + at, 4);
        sound.samples.push_back(value);
    }
    return sound;
}
