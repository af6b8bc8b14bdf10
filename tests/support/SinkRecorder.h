#pragma once

#include "support/SoundAnalysis.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A null sink of its own on the PulseAudio server that scripts/test starts (found through
// PULSE_SERVER), made the default sink while it lives so that a player sending to "pulse" plays
// into it, and its monitor recorded (parec, mono 48 kHz) from construction to Stop(). The
// previous default sink is restored and the sink unloaded at destruction. Or a sink that the
// server has already, recorded the same way and left as it is.
class SinkRecorder {
public:
    enum class Sink {
        Own,     // the sink is loaded for the recorder and made the default while it lives
        Existing // the server's own sink of that name, recorded as it is
    };
    explicit SinkRecorder(const QString& sinkName, Sink sink = Sink::Own);
    ~SinkRecorder();

    bool IsRecording() const { return parec_.state() == QProcess::Running; }
    Sound Stop(); // what the monitor heard

private:
    void StopRecording();

    QTemporaryDir folder_;
    QString module_;
    QString previousDefault_;
    QProcess parec_;
};
