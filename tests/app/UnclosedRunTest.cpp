// The whole room player killed in the middle of an evening, then started again: the killed run's
// activity log is saved from its journal, with every request it answered; and a player whose log
// folder is full when it closes ends at once and keeps its lines for the next start. Runs in
// network, UTS and mount namespaces of its own (see tests/CMakeLists.txt): the computer name is
// set here, the room's port is this namespace's, and the full log folder a small file system.
#include "data/Tfmodule.h"
#include "support/OwnComputerName.h"
#include "support/ServerProcess.h"
#include "support/TestController.h"
#include "support/TestDatabase.h"
#include "support/TestFolders.h"
#include "support/TestMounts.h"
#include "support/TestPlayer.h"

#include <QDir>
#include <QElapsedTimer>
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

    // Starts the player of the program folder and waits until its room answers a request. Its
    // standard error is kept for the test when asked, else shown with the test's.
    void StartPlayer(bool keepErrors = false)
    {
        player.setProgram(folder.Path() + QStringLiteral("roomplayer"));
        player.setProcessChannelMode(keepErrors ? QProcess::ForwardedOutputChannel
                                                : QProcess::ForwardedChannels);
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
    ASSERT_EQ(Files(QStringLiteral("*.journal")).size(), 1);
    const QString journal = Files(QStringLiteral("*.journal")).first();
    // Requests, each with the answer the controller got; the player dies without a word right
    // after the last answer, long before any sync.
    QStringList exchanges;
    for (int request = 1; request <= 20; ++request) {
        const QString command = QStringLiteral("38#%1").arg(request);
        exchanges.append(command + QStringLiteral("\r\n") + Send(command) + QStringLiteral("\r\n"));
    }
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
    for (const QString& exchange : exchanges)
        EXPECT_TRUE(saved.contains("\r\n" + exchange.toLatin1())) << exchange.toStdString();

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

TEST_F(UnclosedRunTest, ACloseWithAFullLogFolderEndsAtOnceAndTheNextStartSavesItsLines)
{
    ASSERT_TRUE(QDir().mkpath(LogFolder()));
    const auto disk = TestMount::Tmpfs(LogFolder(), "1m");
    ASSERT_NE(disk, nullptr) << TestMount::LastError().toStdString();
    StartPlayer(true);
    ASSERT_EQ(Files(QStringLiteral("*.journal")).size(), 1);
    const QString journal = Files(QStringLiteral("*.journal")).first();
    QStringList commands;
    // Long arguments, which the status poll leaves alone, make the journal grow fast.
    for (int request = 1; request <= 150; ++request) {
        commands.append(QStringLiteral("38#%1 ").arg(request) + QString(100, QLatin1Char('x')));
        Send(commands.last());
    }
    // The journal now takes more than two pages; one page is left, room for the lines of the
    // close but not for the log file.
    ASSERT_GT(Content(journal).size(), 2 * 4096);
    const QString filler = FillDisk(LogFolder(), 4096);
    ASSERT_FALSE(filler.isEmpty());
    commands.append(QStringLiteral("38#after the disk filled"));
    Send(commands.last());

    QElapsedTimer stopping;
    stopping.start();
    player.terminate();
    ASSERT_TRUE(player.waitForFinished(5000)) << "the player did not end within 5 s";
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_LT(stopping.elapsed(), 5000);
    const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("roomplayer: the log cannot be written at close: "
                                               "Cannot write file \"") +
                                LogFolder() + QStringLiteral("/Log 1.txt\"")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("keeps its lines for the next start")))
        << errors.toStdString();
    // No empty or cut log file takes the number of the night's log.
    EXPECT_EQ(Files(QStringLiteral("*.txt")), QStringList());
    ASSERT_EQ(Files(QStringLiteral("*.journal")), QStringList{journal});

    ASSERT_TRUE(QFile::remove(filler));
    StartPlayer();
    const QByteArray saved = Content(QStringLiteral("Log 1.txt"));
    for (const QString& command : commands)
        EXPECT_TRUE(saved.contains("\r\n" + command.toLatin1() + "\r\n")) << command.toStdString();
    EXPECT_TRUE(saved.contains(" =>Form Fplayer Close\r\n")) << saved.data();
    EXPECT_TRUE(saved.contains(" =>Log file Cannot write file \"")) << saved.data();
    EXPECT_FALSE(saved.contains("ended without closing")) << saved.data();
}
