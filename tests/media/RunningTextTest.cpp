// The running-text band against the test server's running texts.
#include "platform/RunningTextMovie.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>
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

// The scroll's timer runs only while the movie can be seen, its parent's hiding included: an
// idle room on its promo screen is not woken 33 times a second by a band nobody sees.
TEST(RunningTextMovieTest, ItsScrollRunsOnlyWhileItCanBeSeen)
{
    QWidget band;
    auto* movie = new RunningTextMovie(&band);
    movie->setGeometry(0, 0, 40, 30);
    movie->SetVariable(QLatin1String(RunningTextMovie::TextVariable), QStringLiteral("x"));
    const auto timers = [movie] {
        return QAbstractEventDispatcher::instance()->registeredTimers(movie).size();
    };
    EXPECT_EQ(timers(), 0);

    band.show();
    EXPECT_EQ(timers(), 1);
    // A shown movie scrolls its short text out within a second or so.
    QEventLoop loop;
    bool passEnded = false;
    QObject::connect(movie, &RunningTextMovie::FSCommand, &loop, [&] {
        passEnded = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(passEnded);

    band.hide();
    EXPECT_EQ(timers(), 0);
    band.show();
    EXPECT_EQ(timers(), 1);
}
