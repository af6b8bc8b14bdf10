/*
 * Builds a room with one song video on a temporary drive and a controller on its command port, and
 * counts the errors its list has logged.
 */
#include "fault/RunningRoom.h"

#include "platform/LogListBox.h"
#include "support/MediaFixtures.h"
#include "support/TestDatabase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

RunningRoom::RunningRoom(const QString& audioOutput)
    : player(drives.path(), QString(), QByteArray(), audioOutput)
    , module(*player.module)
    , window(*player.window)
{
    MakeKaraokeVideo(drives.path() + QStringLiteral("/C/TEST/three.mkv"), 3.0);
    window.Sys_idroom->setValue(21);
    window.Sys_Room->setText(QStringLiteral("PLAY 21"));
    window.Sys_Status->setCurrentIndex(1);
    window.Shared = {QStringLiteral("C")};
    window.FrezeON();
    window.show();
    // Set before NewController runs, which reads the port back from Sys_Port.
    window.Sys_Port->setValue(ClosedLoopbackPort());
    window.KonekPortOrPipe();
    controller = NewController();
}

std::unique_ptr<TestController> RunningRoom::NewController() const
{
    return std::make_unique<TestController>(module.CommandKey, window.Sys_Port->value());
}

int RunningRoom::ServerErrors(int code) const
{
    // The text around the number keeps codes apart: 2 gives " error: 2 - ", which a line with "
    // error: 24 - " does not contain.
    const QString error = QStringLiteral(" error: %1 - ").arg(code);
    int count = 0;
    // Goes through the whole list, so earlier errors count too; a line adds at most one.
    for (int i = 0; i < window.LBMain->count(); ++i)
        count += window.LBMain->item(i)->text().contains(error);
    return count;
}
