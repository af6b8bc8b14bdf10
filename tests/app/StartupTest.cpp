// The start-up sequence from the loading window to the modal player window, against the test
// server's rooms. Runs in network, UTS and mount namespaces of its own (see tests/CMakeLists.txt):
// the computer name is set there, 127.0.0.1 answers, 198.51.100.7 does not, names do not
// resolve, and what the test mounts stays inside.
#include "app/Tfloading.h"
#include "data/Tfmodule.h"
#include "data/ThreadDataKoneksi.h"
#include "platform/MessageBoxes.h"
#include "platform/SystemCommands.h"
#include "player/Tfplayer.h"
#include "support/OwnComputerName.h"
#include "support/TestFolders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <system_error>
#include <unistd.h>

namespace {

struct Box {
    MessageBoxKind kind;
    QString text;
};

// `kind` as in /proc/self/ns: "uts", "mnt", ...
bool InOwnNamespace(const QString& kind)
{
    return QFileInfo(QStringLiteral("/proc/self/ns/") + kind).symLinkTarget() !=
           QFileInfo(QStringLiteral("/proc/1/ns/") + kind).symLinkTarget();
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InOwnNamespace(QStringLiteral("uts")))
            << "run through ctest, which gives the test its own namespaces: it sets the "
               "computer name";
        previousStarter_ = SetSystemCommandStarter(
            [this](const SystemCommand& command) { commands.append(command); });
        previousAnswerer_ = SetMessageBoxAnswerer(BoxRecorder());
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
        SetWorkerThreadStarter({});
    }

    // Notes every box and answers it with `answerYes`.
    MessageBoxAnswerer BoxRecorder()
    {
        return [this](MessageBoxKind kind, const QString& text) {
            boxes.append({kind, text});
            return answerYes;
        };
    }

    enum class Answer { Yes, Escape, CloseButton };

    // Lets the next box be a real one and answers it as a guest would: its button, Esc, or the
    // window's close button. The box is noted with its text and buttons; later boxes are
    // recorded again.
    void AnswerRealBox(Answer answer)
    {
        SetMessageBoxAnswerer({});
        auto* poll = new QTimer(loading.get());
        QObject::connect(poll, &QTimer::timeout, loading.get(), [this, poll, answer] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            poll->stop();
            poll->deleteLater();
            SetMessageBoxAnswerer(BoxRecorder());
            QStringList texts;
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts.append(label->text());
            boxes.append({MessageBoxKind::YesOnly, texts.join(QLatin1Char('|'))});
            const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
            for (const QAbstractButton* button : buttons)
                realBoxButtons.append(button->text().remove(QLatin1Char('&')));
            if (answer == Answer::Yes && !buttons.isEmpty()) {
                buttons[0]->click();
            } else if (answer == Answer::Escape) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &escape);
            } else {
                box->close();
            }
            // A box that ignored the answer fails the test rather than hanging it.
            QTimer::singleShot(2000, box, [box] {
                ADD_FAILURE() << "the box is still open after the answer";
                box->hide();
            });
        });
        poll->start(20);
    }

    QString DriveRoot() const { return folder.Path() + QStringLiteral("drives"); }

    // The loading window of a PC with this name; its timer is driven by the test.
    void Start(const QByteArray& computerName)
    {
        SetOwnComputerName(computerName.constData());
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

    // Tick 5, closing the player window once it shows (modally). Watched for rather than timed:
    // the window shows only after the tick's queries have answered, which no fixed delay
    // bounds, and a close that came too early would leave the window open for good.
    void TickFiveAndClosePlayer()
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, loading.get(), [this, &closer] {
            if (loading->player && loading->player->isVisible()) {
                playerShownModally = loading->player->isModal();
                loading->player->close();
                closer.stop();
            }
        });
        closer.start(20);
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
    QStringList realBoxButtons;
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

TEST_F(StartupTest, TheStopBoxesEndTheProgramOnlyThroughYes)
{
    const struct {
        const char* computerName;
        QString text;
    } rooms[] = {{"UNKNOWN-PC", QStringLiteral("Room Anda Tidak Valid")},
                 {"ROOM-PC-12", QStringLiteral("Mappingan Server Tidak Tersedia ")}};
    const struct {
        const char* name;
        Answer answer;
    } answers[] = {
        {"Yes", Answer::Yes}, {"Esc", Answer::Escape}, {"close button", Answer::CloseButton}};
    for (const auto& room : rooms) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(room.computerName) + ", " + answer.name);
            boxes.clear();
            realBoxButtons.clear();
            Start(room.computerName);
            Ticks(4);
            const qsizetype commandsBefore = commands.size();
            AnswerRealBox(answer.answer);
            Ticks(1);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, room.text);
            EXPECT_EQ(realBoxButtons, QStringList{QStringLiteral("Yes")});
            EXPECT_EQ(loading->Terminated, answer.answer == Answer::Yes);
            // Dismissed, the loading window stays with nothing further happening.
            Ticks(3);
            EXPECT_EQ(boxes.size(), 1);
            EXPECT_FALSE(loading->player->isVisible());
            EXPECT_EQ(commands.size(), commandsBefore);
            loading.reset();
        }
    }
}

// A letter already in use (mapped earlier in this start-up, in either case, or a folder that is
// already a mount point) leaves its share unmapped without a box, with a line in the log that
// says why; every letter still goes into the drive list. unMAP frees the letters again.
TEST_F(StartupTest, ADriveLetterInUseLeavesItsShareUnmappedWithALineInTheLog)
{
    ASSERT_TRUE(InOwnNamespace(QStringLiteral("mnt")))
        << "run through ctest, which gives the test a mount namespace of its own";
    const QString mountedFolder = DriveRoot() + QStringLiteral("/R");
    ASSERT_TRUE(QDir().mkpath(mountedFolder));
    ASSERT_EQ(
        mount("roomplayer-test", mountedFolder.toLocal8Bit().constData(), "tmpfs", 0, nullptr), 0)
        << std::strerror(errno);

    Start("ROOM-PC-14");
    Ticks(4);
    TickFiveAndClosePlayer();
    umount(mountedFolder.toLocal8Bit().constData());

    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
    EXPECT_EQ(loading->Shared,
              (QStringList{QStringLiteral("Q"), QStringLiteral("Q"), QStringLiteral("q"),
                           QStringLiteral("R"), QStringLiteral("S")}));
    const QStringList taken =
        loading->player->MemLog.Lines().filter(QStringLiteral(": not mounted: "));
    EXPECT_EQ(taken.filter(QStringLiteral("drive Q is taken by an earlier share")).size() +
                  taken.filter(QStringLiteral("drive q is taken by an earlier share")).size(),
              2)
        << taken.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(taken.filter(QStringLiteral("its folder already holds roomplayer-test")).size(), 1)
        << taken.join(QLatin1Char('\n')).toStdString();
    QStringList mounted;
    for (const SystemCommand& command : Commands(QStringLiteral("mount.cifs")))
        mounted.append(command.arguments.join(QLatin1Char(' ')));
    const QString root = DriveRoot();
    EXPECT_EQ(mounted, (QStringList{QStringLiteral("//127.0.0.1/LAGU4 ") + root + "/Q",
                                    QStringLiteral("//127.0.0.1/LAGU8 ") + root + "/S"}));

    // Closing the player window closed the loading window, whose unMAP dropped the drives.
    loading->Mapped(QStringLiteral("Q"), QStringLiteral("user-q"), QStringLiteral("pass-q"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("LAGU4"));
    EXPECT_EQ(Commands(QStringLiteral("mount.cifs")).size(), 3);
}

TEST_F(StartupTest, AWorkerThatCannotBeStartedFailsTheStepsThatNeedIt)
{
    const std::system_error noThread(
        std::make_error_code(std::errc::resource_unavailable_try_again));
    SetWorkerThreadStarter(
        [noThread](const std::function<void()>&) -> std::thread { throw noThread; });
    Start("ROOM-PC-11");
    // Creation stops at the worker: the rest of it (computer name, unMAP) is skipped.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("mapped ") + QString::fromUtf8(noThread.what()));
    EXPECT_TRUE(commands.isEmpty());

    Ticks(5);
    const QString reason = QStringLiteral("The query worker is not running");
    QStringList texts;
    for (const Box& box : boxes)
        texts.append(box.text);
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("mapped ") + QString::fromUtf8(noThread.what()),
                         QStringLiteral("loading 3 ") + reason,
                         QStringLiteral("loading 4 ") + reason,
                         QStringLiteral("Cek Pengaturan Database Mapping  Mgs : error ") + reason,
                     }));
    ASSERT_TRUE(loading->player);
    EXPECT_FALSE(loading->player->isVisible());
    EXPECT_FALSE(loading->Terminated);
}
