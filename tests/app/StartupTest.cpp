// The start-up sequence from the loading window to the modal player window, against the test
// server's rooms. Runs in network and UTS namespaces of its own (see tests/CMakeLists.txt): the
// computer name is set there, 127.0.0.1 answers, 198.51.100.7 does not, and names do not resolve.
#include "app/Tfloading.h"
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "platform/SystemCommands.h"
#include "player/Tfplayer.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Box {
    MessageBoxKind kind;
    QString text;
};

bool InOwnUtsNamespace()
{
    return QFileInfo(QStringLiteral("/proc/self/ns/uts")).symLinkTarget() !=
           QFileInfo(QStringLiteral("/proc/1/ns/uts")).symLinkTarget();
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InOwnUtsNamespace()) << "run through ctest, which gives the test its own "
                                            "namespaces: it sets the computer name";
        previousStarter_ = SetSystemCommandStarter(
            [this](const SystemCommand& command) { commands.append(command); });
        previousAnswerer_ = SetMessageBoxAnswerer([this](MessageBoxKind kind, const QString& text) {
            boxes.append({kind, text});
            return answerYes;
        });
        folder.WritePictures();
        folder.WriteSettings(QStringLiteral("ServerLaguHost=localhost;Socket=") +
                                 qEnvironmentVariable("ROOMPLAYER_TEST_DB_SOCKET") +
                                 QStringLiteral("\r\nDatabaseLagu=karaoke\r\n"),
                             QStringLiteral("[Linux]\r\nAudioOutput=null\r\nDriveRoot=") +
                                 DriveRoot() + QStringLiteral("\r\nPromoFolder=") +
                                 folder.PromoFolder() + QStringLiteral("\r\n"));
    }

    void TearDown() override
    {
        loading.reset();
        SetSystemCommandStarter(previousStarter_);
        SetMessageBoxAnswerer(previousAnswerer_);
    }

    QString DriveRoot() const { return folder.Path() + QStringLiteral("drives"); }

    // The loading window of a PC with this name; its timer is driven by the test.
    void Start(const QByteArray& computerName)
    {
        ASSERT_EQ(sethostname(computerName.constData(), computerName.size()), 0);
        module = std::make_unique<Tfmodule>(folder.Path());
        loading = std::make_unique<Tfloading>(*module);
        loading->tmrloading->stop();
    }

    // Each tick runs inside the application's message loop, as it does in the program.
    void Ticks(int count)
    {
        for (int tick = 0; tick < count; ++tick) {
            QTimer::singleShot(0, loading.get(), [this] {
                loading->tmrloadingTimer();
                QApplication::exit(0);
            });
            QApplication::exec();
        }
    }

    // Tick 5, closing the player window once it shows (modally).
    void TickFiveAndClosePlayer()
    {
        QTimer::singleShot(100, loading.get(), [this] {
            if (loading->player && loading->player->isVisible()) {
                playerShownModally = loading->player->isModal();
                loading->player->close();
            }
        });
        Ticks(1);
    }

    QList<SystemCommand> Commands(const QString& program) const
    {
        QList<SystemCommand> found;
        for (const SystemCommand& command : commands)
            if (command.program == program)
                found.append(command);
        return found;
    }

    TestProgramFolder folder;
    std::unique_ptr<Tfmodule> module;
    std::unique_ptr<Tfloading> loading;
    QList<SystemCommand> commands;
    QList<Box> boxes;
    bool answerYes = true;
    bool playerShownModally = false;

private:
    SystemCommandStarter previousStarter_;
    MessageBoxAnswerer previousAnswerer_;
};

} // namespace

TEST_F(StartupTest, AKnownRoomMapsTheSharesThatAnswerAndShowsThePlayerWindowModally)
{
    Start("ROOM-PC-11");
    EXPECT_EQ(loading->NamaPC, QStringLiteral("ROOM-PC-11"));
    // Creation drops the network drives (none are mounted) and sets the clock.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].program, QStringLiteral("net"));
    EXPECT_EQ(commands[0].arguments,
              (QStringList{QStringLiteral("time"), QStringLiteral("set"), QStringLiteral("-S"),
                           QStringLiteral("127.0.0.1")}));

    Ticks(4);
    ASSERT_TRUE(loading->player);
    EXPECT_EQ(loading->player->Sys_idroom->value(), 11);
    EXPECT_EQ(loading->player->Sys_Room->text(), QStringLiteral("ROOM-PC-11"));
    EXPECT_TRUE(loading->player->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(loading->SpCallAuthen.CommandText(), QStringLiteral("validasi(11);"));

    TickFiveAndClosePlayer();
    EXPECT_TRUE(playerShownModally);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
    EXPECT_EQ(loading->player->MemLog.Lines().filter(QStringLiteral("WMExecSQLC")), QStringList());
    // Both letters, in the database's order; only the share whose host answered is mounted,
    // its credentials in the mount helper's environment.
    EXPECT_EQ(loading->Shared, (QStringList{QStringLiteral("K"), QStringLiteral("L")}));
    const QList<SystemCommand> mounts = Commands(QStringLiteral("mount.cifs"));
    ASSERT_EQ(mounts.size(), 1);
    EXPECT_EQ(mounts[0].arguments, (QStringList{QStringLiteral("//127.0.0.1/LAGU2"),
                                                DriveRoot() + QStringLiteral("/L")}));
    EXPECT_EQ(mounts[0].environment.value(QStringLiteral("USER")), QStringLiteral("user-l"));
    EXPECT_EQ(mounts[0].environment.value(QStringLiteral("PASSWD")),
              QStringLiteral("secret pass,l"));
    // Closing the player window closed the loading window, which ran unMAP twice.
    EXPECT_EQ(Commands(QStringLiteral("net")).size(), 3);
    EXPECT_TRUE(loading->Terminated);
}

TEST_F(StartupTest, AnUnknownComputerNameIsRoomZeroAndStopsWithRoomAndaTidakValid)
{
    for (const bool yes : {true, false}) {
        answerYes = yes;
        boxes.clear();
        Start("UNKNOWN-PC");
        Ticks(4);
        EXPECT_EQ(loading->player->Sys_idroom->value(), 0);
        EXPECT_EQ(loading->SpCallAuthen.CommandText(), QStringLiteral("validasi(0);"));
        const qsizetype commandsBefore = commands.size();
        Ticks(1);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].kind, MessageBoxKind::YesOnly);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Room Anda Tidak Valid"));
        EXPECT_EQ(loading->Terminated, yes);
        EXPECT_FALSE(loading->player->isVisible());
        EXPECT_EQ(commands.size(), commandsBefore); // no unMAP on the way out
        Ticks(3);                                   // later ticks do nothing
        EXPECT_EQ(boxes.size(), 1);
        loading.reset();
    }
}

TEST_F(StartupTest, ARoomWithoutSharesStopsWithMappinganServerTidakTersedia)
{
    Start("ROOM-PC-12");
    Ticks(5);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, MessageBoxKind::YesOnly);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Mappingan Server Tidak Tersedia "));
    EXPECT_TRUE(loading->Terminated);
    EXPECT_TRUE(loading->Shared.isEmpty());
}

TEST_F(StartupTest, AQuoteInTheComputerNameIsDoubledAndAnUnresolvableShareHostIsReported)
{
    Start("O'BRIEN-PC");
    Ticks(3);
    EXPECT_EQ(loading->SpCall.CommandText(), QStringLiteral("Validasi_room('O''BRIEN-PC');"));
    Ticks(1);
    EXPECT_EQ(loading->player->Sys_idroom->value(), 13);
    EXPECT_EQ(loading->player->Sys_Room->text(), QStringLiteral("O'BRIEN-PC"));

    TickFiveAndClosePlayer();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, MessageBoxKind::Message);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("mapped "))) << boxes[0].text.toStdString();
    EXPECT_GT(boxes[0].text.size(), 7);
    EXPECT_EQ(loading->Shared, (QStringList{QStringLiteral("N"), QStringLiteral("P")}));
    const QList<SystemCommand> mounts = Commands(QStringLiteral("mount.cifs"));
    ASSERT_EQ(mounts.size(), 1);
    EXPECT_EQ(mounts[0].arguments[0], QStringLiteral("//127.0.0.1/LAGU3"));
}

TEST_F(StartupTest, OnlyThePcNamedZevranaGetsAnOrdinaryWindow)
{
    const struct {
        const char* name;
        bool ordinary;
    } cases[] = {{"ZEVRANA", true}, {"zevrana", false}};
    for (const auto& c : cases) {
        Start(c.name);
        Ticks(4);
        ASSERT_TRUE(loading->player);
        EXPECT_EQ(!(loading->player->windowFlags() & Qt::WindowStaysOnTopHint), c.ordinary);
        EXPECT_EQ(loading->player->width() == 1520, c.ordinary) << c.name;
        loading.reset();
    }
}
