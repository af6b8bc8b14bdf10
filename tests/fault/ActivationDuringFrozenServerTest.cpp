// Room activation ("GO#") while the database server stops answering (SIGSTOP): the record is read
// off the window thread, so other controllers are answered at once meanwhile; once the server
// answers, the room activates and "GO#" gets its answer. A standby ("GI#") asked for while the
// record is read stays: the late record activates nothing, and "GO#" is answered with nothing.
#include "data/Tfmodule.h"
#include "fault/ControllersMeanwhile.h"
#include "fault/RunningRoom.h"
#include "platform/LogListBox.h"
#include "player/Tfplayer.h"
#include "support/PrivateMariaDb.h"
#include "wire/ControllerClient.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>

namespace {

class ActivationDuringFrozenServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(database.Running());
        room.module.ServerLaguHost = database.Host();
        room.module.AdoConn.Close();
        // A first activation opens the reads' session, as in a room activated before.
        ASSERT_TRUE(room.Send(QStringLiteral("GO#")).startsWith(QLatin1String("1#")));
        ASSERT_EQ(room.Send(QStringLiteral("GI#")), QStringLiteral("99#"));
    }
    void TearDown() override { database.Thaw(); }

    // "GO#" from a controller of its own, answered on its own thread.
    std::future<QString> ActivateMeanwhile()
    {
        return std::async(std::launch::async,
                          [key = room.module.CommandKey, port = room.window.Sys_Port->value()] {
                              ControllerClient client(key, 30000);
                              client.Connect(QStringLiteral("127.0.0.1"), quint16(port));
                              return client.Command(QStringLiteral("GO#"));
                          });
    }
    static bool Ready(const std::future<QString>& answer)
    {
        return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }
    // The guests' volume and vocal commands for `ms`.
    ControllersMet ControllersFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        return SendVolumeAndVocalUntil(*room.controller, [&] { return clock.elapsed() >= ms; });
    }
    bool Active() const
    {
        return room.window.Sys_Status->currentIndex() == 1 && room.window.TmrHandle->isActive() &&
               room.window.pnlStanby->isHidden();
    }
    bool OnStandby() const
    {
        return room.window.Sys_Status->currentIndex() == 0 && !room.window.TmrHandle->isActive() &&
               !room.window.pnlStanby->isHidden();
    }

    PrivateMariaDb database;
    RunningRoom room;
};

TEST_F(ActivationDuringFrozenServerTest, HoldsNoControllerAndActivatesOnceTheServerAnswers)
{
    database.Freeze();
    std::future<QString> activation = ActivateMeanwhile();
    const ControllersMet met = ControllersFor(3000);
    EXPECT_FALSE(Ready(activation)) << "answered before the record was read";
    EXPECT_TRUE(OnStandby());
    database.Thaw();

    EXPECT_LT(met.slowest, 1000) << "a controller waited for the frozen server";
    EXPECT_GE(met.answered, 8);
    ASSERT_TRUE(WaitUntil([&] { return Ready(activation); }, 15000));
    EXPECT_TRUE(activation.get().startsWith(QLatin1String("1#")));
    EXPECT_TRUE(Active());
    EXPECT_EQ(room.window.Sys_Room->text(), QStringLiteral("PLAY 21"));
    EXPECT_TRUE(
        room.window.LbHistory->item(0)->text().endsWith(QLatin1String("=>Room di aktif kan")));
}

TEST_F(ActivationDuringFrozenServerTest, AStandbyAskedForMeanwhileStaysAndTheActivationFails)
{
    ASSERT_TRUE(room.Send(QStringLiteral("GO#")).startsWith(QLatin1String("1#")));
    database.Freeze();
    std::future<QString> activation = ActivateMeanwhile();
    WaitUntil([] { return false; }, 300); // the read is on its way
    QElapsedTimer standby;
    standby.start();
    EXPECT_EQ(room.Send(QStringLiteral("GI#")), QStringLiteral("99#"));
    EXPECT_LT(standby.elapsed(), 1000);
    const ControllersMet met = ControllersFor(2000);
    database.Thaw();

    EXPECT_LT(met.slowest, 1000);
    ASSERT_TRUE(WaitUntil([&] { return Ready(activation); }, 15000));
    EXPECT_EQ(activation.get(), QString());
    EXPECT_TRUE(OnStandby());
    EXPECT_EQ(room.window.MemLog.Lines()
                  .filter(QStringLiteral("=>ExecuteFromRequest Room activation given up: the "
                                         "room was put on standby"))
                  .size(),
              1);
}

TEST_F(ActivationDuringFrozenServerTest, ARecordNotReadWithinItsBoundFailsTheActivation)
{
    database.Freeze();
    std::future<QString> activation = ActivateMeanwhile();
    const ControllersMet met = ControllersFor(1000);
    ASSERT_TRUE(WaitUntil([&] { return Ready(activation); }, 20000));
    database.Thaw();

    EXPECT_LT(met.slowest, 1000);
    EXPECT_EQ(activation.get(), QString());
    EXPECT_TRUE(OnStandby());
    EXPECT_EQ(room.window.MemLog.Lines().filter(QStringLiteral("=>ExecuteFromRequest ")).size(), 1);
}

} // namespace
