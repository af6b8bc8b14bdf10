/*
 * Builds a player window on a temporary program folder and keeps its events running while a test
 * waits. The constructor goes from message box answerer to pictures and settings, then to the data
 * module and the window. WaitUntil processes events on the calling thread, so a test can wait for
 * the window's work without blocking it.
 */
#include "support/TestPlayer.h"

#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

TestPlayer::TestPlayer(const QString& driveRoot, const QString& playerLines,
                       const QByteArray& dspIni, const QString& audioOutput,
                       const QString& linuxLines)
{
    // Installed first, so that boxes raised while the module and window are made are collected
    // too.
    previousAnswerer = SetMessageBoxAnswerer([this](MessageBoxKind, const QString& text) {
        boxes.append(text);
        return false;
    });
    folder.WritePictures();
    QString linuxSection = QStringLiteral("[Linux]\r\nAudioOutput=") + audioOutput +
                           QStringLiteral("\r\nPromoFolder=") + folder.PromoFolder() +
                           QStringLiteral("\r\n") + linuxLines;
    if (!driveRoot.isEmpty())
        linuxSection += QStringLiteral("DriveRoot=") + driveRoot + QStringLiteral("\r\n");
    linuxSection += linuxLines;
    folder.WriteSettings(QStringLiteral("ServerLaguHost=") + TestServerHost() +
                             QStringLiteral("\r\nDatabaseLagu=karaoke\r\n") + playerLines,
                         linuxSection);
    if (!dspIni.isEmpty())
        folder.WriteFile(QStringLiteral("dsp.ini"), dspIni);
    module = std::make_unique<Tfmodule>(folder.Path());
    window = std::make_unique<Tfplayer>(*module);
    window->TimerPreparation->stop();
}

TestPlayer::~TestPlayer()
{
    // The window goes while the answerer is still in place, since boxes it raises on closing would
    // land in this object's list.
    window.reset();
    SetMessageBoxAnswerer(previousAnswerer);
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with 0
    // milliseconds.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
