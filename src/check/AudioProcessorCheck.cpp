/*
 * Tests the link to the audio processor by opening it and closing it again. CheckAudioProcessor
 * looks at TyeDSP and hands over to the helper for the serial line or for the local hardware
 * service. Each helper turns an exception from its attempt into a problem line, so a dead link
 * does not keep the later checks from running.
 */
#include "check/AudioProcessorCheck.h"

#include "check/CheckReport.h"
#include "data/Tfmodule.h"
#include "platform/HardwareClient.h"
#include "platform/SerialPort.h"
#include "shared/Failure.h"

namespace {

// Where the player sends the hardware service its texts.
const QString kHardwareHost = QStringLiteral("127.0.0.1");
constexpr quint16 kHardwarePort = 9876;

// Opening shows that the device exists and that this user may use it, not that a processor answers
// at the other end.
void CheckSerialLine(const Tfmodule& module, CheckReport& report)
{
    const QString subject = QStringLiteral("audio processor serial line (DSPType=1)");
    // An empty name is reported separately because the remedy is a setting, not a cable or a group
    // membership.
    if (module.ComPortnya.isEmpty()) {
        report.Problem(subject, QStringLiteral("dsp.ini names no serial device"),
                       QStringLiteral("set [DSP] ComPort in dsp.ini, e.g. /dev/ttyUSB0"));
        return;
    }
    try {
        SerialPort port;
        port.DeviceName = module.ComPortnya;
        port.Open();
        port.Close();
        // This is written after Close, so an exception from closing also ends up as a problem.
        report.Ok(subject, module.ComPortnya + QStringLiteral(" opens"));
    } catch (const std::exception& failure) {
        report.Problem(subject, module.ComPortnya + QStringLiteral(": ") + FailureMessage(failure),
                       QStringLiteral("plug the processor's cable in, correct [DSP] ComPort, and "
                                      "put the room user in the group dialout"));
    }
}

// The address is fixed and not a setting, so this needs nothing from the module. An accepted
// connection shows that something listens on the port, not that it understands the player's texts.
void CheckHardwareService(CheckReport& report)
{
    const QString subject =
        QStringLiteral("hardware service %1:%2 (DSPType=2)").arg(kHardwareHost).arg(kHardwarePort);
    try {
        HardwareClient client;
        client.Host = kHardwareHost;
        client.Port = kHardwarePort;
        client.Connect();
        client.Disconnect();
        report.Ok(subject, QStringLiteral("accepts connections"));
    } catch (const std::exception& failure) {
        report.Problem(subject, FailureMessage(failure),
                       QStringLiteral("start the hardware service on this PC"));
    }
}

} // namespace

void CheckAudioProcessor(const Tfmodule& module, CheckReport& report)
{
    // Every value other than 1 and 2 counts as having no processor and is reported as OK. The line
    // prints the value, so a mistyped DSPType can still be noticed.
    if (module.TyeDSP == 1)
        CheckSerialLine(module, report);
    else if (module.TyeDSP == 2)
        CheckHardwareService(report);
    else
        report.Ok(QStringLiteral("audio processor"),
                  QStringLiteral("none (DSPType=%1): microphone and effect commands are not "
                                 "passed on")
                      .arg(module.TyeDSP));
}
