// The whole room player killed in the middle of an evening, then started again: the killed run's
// activity log is saved from its journal. Runs in network and UTS namespaces of its own (see
// tests/CMakeLists.txt): the computer name is set here, and the room's port is this namespace's.
#include "data/Tfmodule.h"
#include "support/OwnComputerName.h"
#include "support/ServerProcess.h"
#include "support/TestController.h"
#include "support/TestDatabase.h"
#include "support/TestFolders.h"
#include "support/TestPlayer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The room that the test venue registers for this computer name, and its command port (below
// the ephemeral ports, so that no poll of it can connect to itself; see startup-rooms.sql).
constexpr char kComputerName[] = "JOURNAL-PC-16";
constexpr int kRoomPort = 31016;

class UnclosedRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetOwnComputerName(kComputerName);
        folder.WritePictures();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(ROOMPLAYER), folder.Path() + QStringLiteral("roomplayer")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ROOMPLAYER_PAGE),
                                folder.Path() + QStringLiteral("CaApi.htm")));
        QDir().mkpath(folder.Path() + QStringLiteral("drives"));
        folder.WriteSettings(
            QStringLiteral("ServerLaguHost=localhost;Socket=") +
                qEnvironmentVariable("ROOMPLAYER_TEST_DB_SOCKET") +
                QStringLiteral("\r\nDatabaseLagu=") + TestCatalogueName() + QStringLiteral("\r\n"),
            QStringLiteral("[Linux]\r\nAudioOutput=null\r\nPromoFolder=") + folder.PromoFolder() +
                QStringLiteral("\r\nDriveRoot=") + folder.Path() +
                QStringLiteral("drives\r\nMountCommand=true\r\nTimeCommand=true\r\n"));
        key = Tfmodule(folder.Path()).CommandKey;
    }

    void TearDown() override
    {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(10000);
        }
    }

    // Starts the player of the program folder and waits until its room answers a request.
    void StartPlayer()
    {
        player.setProgram(folder.Path() + QStringLiteral("roomplayer"));
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        EndWithTestProgram(player);
        player.start();
        ASSERT_TRUE(player.waitForStarted(10000));
        // The command server starts with the preparation step, about five seconds in.
        const auto answers = [this] {
            if (!Send(QStringLiteral("38#")).startsWith(QStringLiteral("failed")))
                return true;
            QThread::msleep(200);
            return false;
        };
        ASSERT_TRUE(WaitUntil(answers, 60000)) << "the room did not answer";
    }

    QString Send(const QString& command) { return TestController(key, kRoomPort).Send(command); }

    QString LogFolder() const { return folder.Path() + QStringLiteral("log"); }
    QStringList Files(const QString& pattern) const
    {
        return QDir(LogFolder()).entryList({pattern}, QDir::Files, QDir::Name);
    }
    QByteArray Content(const QString& name) const
    {
        QFile file(LogFolder() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    TestProgramFolder folder;
    QString key;
    QProcess player;
};

} // namespace

TEST_F(UnclosedRunTest, AKilledRunsLinesAreInTheNextLogFileAndACleanRunsLogIsAsAlways)
{
    StartPlayer();
    for (int request = 0; request < 3; ++request)
        Send(QStringLiteral("38#"));
    ASSERT_EQ(Files(QStringLiteral("*.journal")).size(), 1);
    const QString journal = Files(QStringLiteral("*.journal")).first();
    // Once the last request is in the journal (after the one that found the room listening),
    // the player dies without a word.
    ASSERT_TRUE(WaitUntil([&] { return Content(journal).count("\r\n38#\r\n") == 4; }))
        << Content(journal).data();
    player.kill();
    ASSERT_TRUE(player.waitForFinished(10000));
    const QByteArray killedRun = Content(journal);
    EXPECT_EQ(Files(QStringLiteral("*.txt")), QStringList());

    StartPlayer();
    EXPECT_EQ(Files(QStringLiteral("*.txt")), QStringList{QStringLiteral("Log 1.txt")});
    const QByteArray saved = Content(QStringLiteral("Log 1.txt"));
    EXPECT_TRUE(saved.startsWith(killedRun)) << saved.data();
    const QByteArray lastLine = saved.mid(killedRun.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\*\\d\\d:\\d\\d:\\d\\d =>Form Fplayer ended "
                                                  "without closing\r\n$"))
                    .match(QString::fromLatin1(lastLine))
                    .hasMatch())
        << lastLine.data();
    EXPECT_FALSE(Files(QStringLiteral("*.journal")).contains(journal));

    // A stop request from the system closes the window: the log is written as always.
    Send(QStringLiteral("38#"));
    player.terminate();
    ASSERT_TRUE(player.waitForFinished(30000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Files(QStringLiteral("*")),
              (QStringList{QStringLiteral("Log 1.txt"), QStringLiteral("Log 2.txt")}));
    const QByteArray clean = Content(QStringLiteral("Log 2.txt"));
    EXPECT_TRUE(clean.startsWith("MemLog\r\n*")) << clean.data();
    EXPECT_TRUE(clean.contains("\r\n38#\r\n")) << clean.data();
    EXPECT_TRUE(clean.endsWith(" =>Form Fplayer Close\r\n")) << clean.data();
    EXPECT_FALSE(clean.contains("Log journal")) << clean.data();
}
