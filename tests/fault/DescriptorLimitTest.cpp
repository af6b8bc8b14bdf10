// The room's process out of descriptors: its command server meets EMFILE and says so, and once
// the pressure goes the room serves controllers, searches and starts songs as before.
#include "fault/RunningRoom.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "support/DescriptorPressure.h"

#include <QSpinBox>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection to the room that sends nothing; -1 when this side has no descriptor for it.
int ConnectSilently(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(DescriptorLimitFault, TheRoomServesAsBeforeOnceThePressureGoes)
{
    RunningRoom room;
    ASSERT_EQ(room.Send(QStringLiteral("33#")), QStringLiteral("5#0#0"));
    // The shown window settles before the descriptors run out: a thread that Qt starts then
    // finds none for its event loop, and GLib ends the program.
    WaitUntil([] { return false; }, 500);
    {
        DescriptorPressure pressure(1);
        ASSERT_TRUE(pressure.Applied());
        // The last descriptor goes to this side of a new controller: the room has none for its.
        const int late = ConnectSilently(room.window.Sys_Port->value());
        ASSERT_GE(late, 0);
        EXPECT_TRUE(WaitUntil([&] { return room.ServerErrors(EMFILE) >= 1; }, 10000));
        // A search needs a database session and finds no descriptor for it; it is answered.
        EXPECT_EQ(room.Send(QStringLiteral("0#LAGU")), QStringLiteral("99#"));
        EXPECT_TRUE(WaitUntil([&] { return !room.window.Timer1->isActive(); }));
        close(late);
    }

    EXPECT_EQ(room.NewController()->Send(QStringLiteral("33#")), QStringLiteral("5#0#0"));
    room.window.AdvSonglist->clear();
    EXPECT_EQ(room.Send(QStringLiteral("0#LAGU TIGA")), QStringLiteral("99#"));
    EXPECT_TRUE(WaitUntil([&] {
        return room.window.AdvSonglist->count() == 1 && room.window.AdvSonglist->Tag(0) == 9003;
    }));
    EXPECT_EQ(room.Send(QStringLiteral("37#9003")), QStringLiteral("4#9003"));
    EXPECT_TRUE(WaitUntil([&] { return room.window.wmp->playState() == MediaPlayer::Playing; }));
}
