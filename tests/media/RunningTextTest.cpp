// The running-text band against the test server's running texts.
#include "platform/RunningTextMovie.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QFrame>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class RunningTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window->show();
        window->panel->show();
    }

    // The movie ends one pass and reports what it shows next.
    QString EndOfPass(const char* command = RunningTextMovie::PassEnded)
    {
        emit window->runningtext->FSCommand(QLatin1String(command), QString());
        return window->runningtext->GetVariable(QLatin1String(RunningTextMovie::TextVariable));
    }

    TestPlayer player;
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
};

} // namespace

TEST_F(RunningTextTest, EveryCycleStartsWithAnEmptyPassThenTheRoomsTexts)
{
    EXPECT_EQ(window->runningtext->GetVariable(QLatin1String(RunningTextMovie::TextVariable)),
              QStringLiteral(" "));
    window->Sys_Room->setText(QStringLiteral("PLAY 21"));
    QStringList shown;
    for (int pass = 0; pass < 6; ++pass)
        shown.append(EndOfPass());
    EXPECT_EQ(shown, (QStringList{QString(), QStringLiteral("t1"), QStringLiteral("t2"),
                                  QStringLiteral("t3"), QString(), QStringLiteral("t1")}));

    // Other commands and a hidden band change nothing.
    EXPECT_EQ(EndOfPass("Akhir_Running_Text"), QStringLiteral("t1"));
    window->panel->hide();
    EXPECT_EQ(EndOfPass(), QStringLiteral("t1"));
}

TEST_F(RunningTextTest, ARoomWithoutTextsShowsTheEmptyPassAlone)
{
    window->Sys_Room->setText(QStringLiteral("SESSION 23"));
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(EndOfPass(), QString());
    EXPECT_EQ(window->runningTexts.Texts(), QStringList{QString()});
}

TEST_F(RunningTextTest, AReloadThatFailsGoesToTheGeneralErrorHandling)
{
    module->ServerLaguHost =
        QStringLiteral("127.0.0.1;Port=") + QString::number(ClosedLoopbackPort());
    module->AdoConn.Close();
    window->Sys_Room->setText(QStringLiteral("PLAY 21"));
    EXPECT_EQ(EndOfPass(), QStringLiteral(" ")); // the movie keeps its text
    ASSERT_EQ(player.boxes.size(), 1);
    EXPECT_FALSE(player.boxes[0].isEmpty());
    EXPECT_EQ(window->runningTexts.PassesShown(), 0);
}
