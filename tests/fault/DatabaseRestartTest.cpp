// The venue's database server stopped and started again while a room is active, on a server of
// the test's own: while it is down each poll of the room record fails with one log line; once it
// is back, the first call of any kind opens a fresh session and works.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MediaPlayer.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "support/MediaFixtures.h"
#include "support/PrivateMariaDb.h"
#include "support/TestPlayer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class DatabaseRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(database.Running());
        MakeKaraokeVideo(drives.path() + QStringLiteral("/C/TEST/three.mkv"), 3.0);
        module->ServerLaguHost = database.Host();
        module->AdoConn.Close();
        window->Sys_idroom->setValue(21);
        window->Sys_Room->setText(QStringLiteral("PLAY 21"));
        window->Sys_Status->setCurrentIndex(1);
        window->Sys_Players->setCurrentIndex(1);
        window->Shared = {QStringLiteral("C")};
        window->FrezeON();
        window->show();
    }

    // One tick that reads the room record; true when it did, without a log line.
    bool Poll()
    {
        const qsizetype lines = window->MemLog.Lines().size();
        window->Sys_User->clear();
        window->CekAkses = 9;
        window->TmrHandleTimer();
        return window->Sys_User->text() == QStringLiteral("TESTER") &&
               window->MemLog.Lines().size() == lines;
    }

    bool Search()
    {
        window->AdvSonglist->clear();
        window->edtcari->setText(QStringLiteral("LAGU TIGA"));
        window->CurrentSearch();
        return window->AdvSonglist->count() == 1 && window->AdvSonglist->Tag(0) == 9003;
    }

    bool StartSong()
    {
        window->wmp->controls.stop();
        window->PlayingFromProcedure(CallText::SelectLagu(9003));
        return window->onIDLagu == 9003 &&
               WaitUntil([&] { return window->wmp->playState() == MediaPlayer::Playing; });
    }

    int FailedPollLines() const
    {
        return int(window->MemLog.Lines().filter(QStringLiteral("=>TmrHandleTimer ")).size());
    }

    PrivateMariaDb database;
    QTemporaryDir drives;
    TestPlayer player{drives.path()};
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
};

} // namespace

TEST_F(DatabaseRestartTest, PollsFailWhileItIsDownAndTheFirstCallAfterItsReturnWorks)
{
    const std::function<bool()> poll = [this] { return Poll(); };
    const std::function<bool()> search = [this] { return Search(); };
    const std::function<bool()> startSong = [this] { return StartSong(); };
    const struct {
        const char* first;
        const std::function<bool()>& call;
        int pollsWhileDown; // none: the session held from before the restart meets the call
    } cases[] = {
        {"poll", poll, 3}, {"search", search, 3}, {"song start", startSong, 3},
        {"poll", poll, 0}, {"search", search, 0}, {"song start", startSong, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Poll()) << c.first; // the room holds its session open between polls
        database.Stop();
        const int failedBefore = FailedPollLines();
        for (int tick = 0; tick < c.pollsWhileDown; ++tick)
            EXPECT_FALSE(Poll()) << c.first;
        EXPECT_EQ(FailedPollLines(), failedBefore + c.pollsWhileDown) << c.first;
        if (c.pollsWhileDown > 0) {
            EXPECT_GE(window->CekAkses, 10) << "the next tick polls again";
        }

        ASSERT_TRUE(database.Start());
        EXPECT_TRUE(c.call()) << c.first << " after " << c.pollsWhileDown << " failed polls\n"
                              << window->MemLog.Lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(Poll()) << c.first;
        EXPECT_TRUE(Search()) << c.first;
        EXPECT_TRUE(StartSong()) << c.first;
    }
}
