/*
 * Tries two things the player needs from the machine and its session: the right to send ICMP echo,
 * and an X11 display that can be opened. The checks are independent of each other, take only the
 * report, and write one line each whatever the outcome.
 */
#include "check/MachineRightsCheck.h"

#include "check/CheckReport.h"
#include "platform/PingHost.h"
#include "shared/Failure.h"

#include <X11/Xlib.h>

// PingHost can end in three ways, and each gets its own line: an answer, no answer, or an
// exception, for which the advice is about rights. Loopback needs no network, so a failure points
// at this PC and not at the venue's cabling or servers.
void CheckIcmpPermission(CheckReport& report)
{
    const QString subject = QStringLiteral("ICMP echo");
    try {
        if (PingHost(QStringLiteral("127.0.0.1"), 500))
            report.Ok(subject, QStringLiteral("this user may send it"));
        else
            report.Problem(subject, QStringLiteral("127.0.0.1 does not answer"),
                           QStringLiteral("let the loopback interface answer ICMP echo"));
    } catch (const std::exception& failure) {
        report.Problem(subject, FailureMessage(failure),
                       QStringLiteral("setcap cap_net_raw+ep on roomplayer, or let the room "
                                      "user's group into net.ipv4.ping_group_range"));
    }
}

// Tests the platform, then DISPLAY, then the display itself, and stops at the first that fails,
// since each later test means something only if the earlier ones passed.
void CheckKioskDisplay(CheckReport& report)
{
    const QString subject = QStringLiteral("kiosk guard display");
    const QString fix = QStringLiteral("start the player in the room user's X11 session "
                                       "(DISPLAY set, not Wayland)");
    // Qt's platform decides where the window goes; the guard acts only where that is X11.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM")
                                 .section(QLatin1Char(';'), 0, 0)
                                 .section(QLatin1Char(':'), 0, 0);
    // Only the first choice in the variable counts, without its options: "xcb:opt;wayland" is cut
    // to "xcb:opt" and then to "xcb", which passes. An unset variable passes too and leaves the
    // verdict to the DISPLAY tests below.
    if (!platform.isEmpty() && platform != QLatin1String("xcb")) {
        report.Problem(subject,
                       QStringLiteral("QT_QPA_PLATFORM=%1: the window is not on X11 and the "
                                      "keys are not guarded")
                           .arg(platform),
                       QStringLiteral("unset QT_QPA_PLATFORM in the player's session"));
        return;
    }
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        report.Problem(subject, QStringLiteral("DISPLAY is not set; the keys are not guarded"),
                       fix);
        return;
    }
    Display* display = XOpenDisplay(name.constData());
    // Xlib reports failure with a null pointer, not an exception. It does so when no server runs
    // under that name and also when the server refuses this user.
    if (!display) {
        report.Problem(subject,
                       QStringLiteral("X11 display %1 cannot be opened; the keys are not guarded")
                           .arg(QString::fromLocal8Bit(name)),
                       fix);
        return;
    }
    // The size must be read before XCloseDisplay, which frees the structure these macros read
    // from. It serves only the report line.
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    report.Ok(subject, QStringLiteral("X11 display %1, %2 x %3")
                           .arg(QString::fromLocal8Bit(name))
                           .arg(width)
                           .arg(height));
}
