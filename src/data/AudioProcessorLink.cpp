// The links to the room's audio processor: serial frames for a processor on a serial line and
// short texts for the hardware service that runs on this PC.
#include "data/Tfmodule.h"

#include "data/ProcessorFrames.h"
#include "platform/HardwareClient.h"
#include "platform/SerialPort.h"

#include <QByteArray>

namespace {

// The hardware service runs on this PC ("localhost"), reached over IPv4.
const QString kHardwareHost = QStringLiteral("127.0.0.1");
constexpr quint16 kHardwarePort = 9876;

// The port is open for this one frame only. A port that is missing, busy or failing is passed
// over without a trace: the processor simply keeps its level or preset.
void SendFrame(const QString& device, const QByteArray& frame)
{
    try {
        SerialPort VaComm1;
        VaComm1.DeviceName = device;
        VaComm1.Open();
        VaComm1.Write(frame);
        VaComm1.Close();
    } catch (...) {
    }
}

} // namespace

void Tfmodule::Mic(int level) const
{
    SendFrame(ComPortnya, ProcessorFrames::MicFrame(level));
}

void Tfmodule::Effect(int preset) const
{
    SendFrame(ComPortnya, ProcessorFrames::EffectFrame(preset));
}

void Tfmodule::SendMicrophoneLevel(int level, const QString& levelText) const
{
    if (TyeDSP == 1)
        Mic(level);
    else if (TyeDSP == 2)
        SendHardware(QStringLiteral("mc#") + levelText);
}

void Tfmodule::SendEffectPreset(int preset, int serialFrames) const
{
    if (TyeDSP == 1) {
        for (int frame = 0; frame < serialFrames; ++frame)
            Effect(preset);
    } else if (TyeDSP == 2) {
        SendHardware(QStringLiteral("fx#0") + QString::number(preset));
    }
}

void Tfmodule::SendHardware(const QString& text) const
{
    HardwareClient ClientHardware;
    ClientHardware.Host = kHardwareHost;
    ClientHardware.Port = kHardwarePort;
    try {
        ClientHardware.Connect();
        // One 8-bit character per character, with no terminator and no length: the connection
        // carries this text alone.
        ClientHardware.Write(text.toLatin1());
    } catch (...) {
        ClientHardware.Disconnect();
        throw;
    }
    ClientHardware.Disconnect();
}
