// The audio processor's serial device removed while the room runs (a pseudo-terminal stands for
// it, and its other end is closed): the sound commands are answered as before, nothing waits on
// the dead line and nothing is left open.
#include "data/Tfmodule.h"
#include "fault/RunningRoom.h"
#include "support/DescriptorPressure.h"
#include "support/PseudoTerminal.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(SerialDeviceFault, TheRoomAnswersAsBeforeOnceTheDeviceIsGone)
{
    RunningRoom room;
    PseudoTerminal device;
    ASSERT_TRUE(device.IsOpen());
    room.module.ComPortnya = device.Path();
    room.module.TyeDSP = 1;

    const QStringList commands = {QStringLiteral("31#50"), QStringLiteral("30#2"),
                                  QStringLiteral("32#1"), QStringLiteral("33#")};
    const auto sendAll = [&] {
        QStringList answers;
        for (const QString& command : commands) {
            room.window.volMic = 60;
            answers.append(room.Send(command));
        }
        return answers;
    };
    const QStringList before = sendAll();
    EXPECT_EQ(device.Received().size(), 8 * 4); // a level, a preset twice, a level

    device.CloseOtherEnd();
    ASSERT_FALSE(QFileInfo::exists(device.Path()));
    const int descriptors = OpenDescriptorCount();
    EXPECT_EQ(sendAll(), before);
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the port was left open";
}
