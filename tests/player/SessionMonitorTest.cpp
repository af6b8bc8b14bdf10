// The room session monitor against the test server's room 23, whose record the tests set.
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "platform/SmoothListBox.h"
#include "player/SessionTime.h"
#include "player/Tfplayer.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fixture that puts the player window into an active session in room 23 and drives its monitor by
// hand. Tests write the room's record or queue through stored procedures, set the tick counter
// CekAkses where the count matters, then call Ticks and compare the window with the record. The
// timer does run, but at an hour's interval, so that isActive() can be checked without a tick of
// its own falling into a test.
class SessionMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window->Sys_idroom->setValue(23);
        window->Sys_Room->setText(QStringLiteral("SESSION 23"));
        window->Sys_Status->setCurrentIndex(1);
        window->Sys_Players->setCurrentIndex(1);
        window->FrezeON();
        // The monitor runs; the tests make its ticks themselves.
        window->TmrHandle->setInterval(3600 * 1000);
        window->TmrHandle->start();
    }

    // Runs on a connection of its own, so the setup does not depend on module->AdoConn, which one
    // test closes.
    void Call(const QString& callText)
    {
        DbConnection connection;
        connection.SetConnectionString(module->CatalogueConnectionString());
        StoredProcDataset dataset(&connection);
        dataset.SetCommandText(callText);
        dataset.ExecProc();
    }

    // The queue's length as the playlist view shows it once listed.
    int QueueLength()
    {
        bool listed = false;
        // The listing arrives through a callback, so a count taken before it could still be that
        // of the previous list.
        window->PlaylistView([&](const QueueListing&) { listed = true; });
        EXPECT_TRUE(WaitUntil([&] { return listed; }));
        return window->lvPlaylist->count();
    }

    // Each tick, and the poll it started come back.
    void Ticks(int count)
    {
        for (int tick = 0; tick < count; ++tick) {
            window->TmrHandleTimer();
            // Waiting out each poll keeps a later tick from finding one still under way. A failed
            // ASSERT leaves only this helper, not the calling test.
            ASSERT_TRUE(WaitUntil([this] { return !window->roomRecordPoll.Busy(); }));
        }
    }

    TestPlayer player;
    // These references bind to members of player, which therefore has to be declared before them.
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
};

} // namespace

TEST_F(SessionMonitorTest, TheRecordIsReadOnTheTenthTickAndThenEveryNinth)
{
    Call(QStringLiteral("TestSetRoom(23,1,1,'ANNA',125)"));
    window->CekAkses = 0;
    Ticks(9);
    EXPECT_EQ(window->Sys_User->text(), QString());
    Ticks(1);
    EXPECT_EQ(window->Sys_User->text(), QStringLiteral("ANNA"));
    EXPECT_EQ(window->lbluser->text(), QStringLiteral("ANNA"));
    // 125 minutes are 2 hours 5 minutes; the seconds are left open because time passes before the
    // check.
    EXPECT_TRUE(window->lbljam->text().startsWith(QStringLiteral("02:05:")));
    EXPECT_EQ(window->CekAkses, 1);

    Call(QStringLiteral("TestSetRoom(23,1,1,'BUDI',0)"));
    // The read left the counter at 1 instead of 0, so ten is reached after nine more ticks: 10 + 9
    // = 19.
    Ticks(8); // ticks 11 to 18
    EXPECT_EQ(window->Sys_User->text(), QStringLiteral("ANNA"));
    Ticks(1); // tick 19
    EXPECT_EQ(window->Sys_User->text(), QStringLiteral("BUDI"));
}

TEST_F(SessionMonitorTest, AnEndedSessionEmptiesTheQueueAndOnlyAnInactiveRoomStandsBy)
{
    const struct {
        int status;
        int players;
        bool emptied;
        bool standby;
    } cases[] = {{1, 1, false, false}, {1, 0, true, false}, {0, 1, true, true}};
    for (const auto& c : cases) {
        Call(QStringLiteral("TestQueue(23,'9001,9003')"));
        Call(QStringLiteral("TestSetRoom(23,%1,%2,'CASE',1)").arg(c.status).arg(c.players));
        // Each case starts again from an active room with the timer running, whatever the case
        // before it left.
        window->Sys_Status->setCurrentIndex(1);
        window->FrezeON();
        window->TmrHandle->start();
        // With the counter at 9, the single tick below is the one that reads the record.
        window->CekAkses = 9;
        Ticks(1);
        EXPECT_EQ(QueueLength(), c.emptied ? 0 : 2) << c.status << c.players;
        EXPECT_EQ(!window->pnlStanby->isHidden(), c.standby) << c.status << c.players;
        EXPECT_EQ(window->TmrHandle->isActive(), !c.standby);
    }
    // The record lives on the server and outlasts this window, so the room is not left inactive as
    // the last case set it.
    Call(QStringLiteral("TestSetRoom(23,1,1,'FIRST',0)"));
}

TEST_F(SessionMonitorTest, AFailedPollIsLoggedAndTriedAgainAtTheNextTick)
{
    module->AdoConn.Close();
    // The host text carries a port field too, which directs the next connection to a port where
    // nothing listens.
    module->ServerLaguHost =
        QStringLiteral("127.0.0.1;Port=") + QString::number(ClosedLoopbackPort());
    window->CekAkses = 9;
    // The first tick brings the counter to 10 and its poll fails; the second polls again because
    // the counter was not set back to 1.
    Ticks(2);
    EXPECT_EQ(window->MemLog.Lines().filter(QStringLiteral("=>TmrHandleTimer ")).size(), 2);
    EXPECT_GE(window->CekAkses, 10);
}

TEST_F(SessionMonitorTest, ChangingThePlayersByHandPutsAnActiveRoomOnStandby)
{
    window->Sys_Players->setCurrentIndex(0);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    emit window->Sys_Players->activated(0);
    EXPECT_EQ(window->Sys_Status->currentIndex(), 0);
    EXPECT_FALSE(window->pnlStanby->isHidden());

    // A room that is not active stays as it is.
    window->Sys_Players->setCurrentIndex(1);
    emit window->Sys_Players->activated(1);
    EXPECT_EQ(window->Sys_Status->currentIndex(), 0);
}

TEST(SessionTime, TheElapsedTimeCountsWholeSecondsEitherWayRound)
{
    const QDateTime start(QDate(2026, 12, 12), QTime(19, 0, 0));
    EXPECT_EQ(ElapsedTimeText(start, start.addSecs(2 * 3600 + 5 * 60 + 7)),
              QStringLiteral("02:05:07"));
    // Hours run on past 24 instead of wrapping into days.
    EXPECT_EQ(ElapsedTimeText(start, start.addSecs(100 * 3600)), QStringLiteral("100:00:00"));
    // An end 61 seconds before the start gives the same text as one 61 seconds after it, without a
    // sign.
    EXPECT_EQ(ElapsedTimeText(start, start.addSecs(-61)), QStringLiteral("00:01:01"));
    EXPECT_EQ(ElapsedTimeText(start, start), QStringLiteral("00:00:00"));
}
