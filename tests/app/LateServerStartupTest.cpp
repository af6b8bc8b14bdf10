// A room PC that comes up before the venue's database server, as every PC does after a power
// cut, or before its own sound server: start-up waits for the server with a notice on the
// loading window, and goes on by itself once the server answers, with no box to tap. Runs in
// network and UTS namespaces of its own (see tests/CMakeLists.txt): the computer name is set here,
// and the room's port is this namespace's.
#include "app/Tfloading.h"
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "player/Tfplayer.h"
#include "support/OwnComputerName.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivateSoundServer.h"
#include "support/TestController.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The room that late-start-room.sql registers for this computer name, and its command port.
constexpr char kComputerName[] = "LATE-PC-17";
constexpr int kRoomPort = 31017;
constexpr int kServerDownMs = 15000;

// Message boxes are noted and answered "no", as nobody taps them in a room at night.
class NotedBoxes {
public:
    NotedBoxes()
        : previous_(SetMessageBoxAnswerer([this](MessageBoxKind, const QString& text) {
            texts.append(text);
            return false;
        }))
    {
    }
    ~NotedBoxes() { SetMessageBoxAnswerer(previous_); }
    QStringList texts;

private:
    MessageBoxAnswerer previous_;
};

// A program folder whose start-up commands do nothing, on the given database server.
void WriteRoomFolder(const TestProgramFolder& folder, const QString& serverLines)
{
    folder.WritePictures();
    ASSERT_TRUE(QDir().mkpath(folder.Path() + QStringLiteral("drives")));
    folder.WriteSettings(serverLines + QStringLiteral("DatabaseLagu=karaoke\r\n"),
                         QStringLiteral("[Linux]\r\nAudioOutput=null\r\nPromoFolder=") +
                             folder.PromoFolder() + QStringLiteral("\r\nDriveRoot=") +
                             folder.Path() +
                             QStringLiteral("drives\r\nMountCommand=true\r\nUnmountCommand=true"
                                            "\r\nTimeCommand=true\r\n"));
}

// What the loading window's notice says `atMs` after now, while start-up waits.
void NoteNoticeAt(int atMs, Tfloading& loading, QString& notice)
{
    QTimer::singleShot(atMs, &loading, [&loading, &notice] {
        if (loading.lblMenunggu->isVisibleTo(&loading))
            notice = loading.lblMenunggu->text();
    });
}

} // namespace

TEST(LateServerStartupTest, ARoomThatStartsBeforeItsDatabaseServerGoesOnOnceTheServerAnswers)
{
    SetOwnComputerName(kComputerName);
    PrivateMariaDb database;
    ASSERT_TRUE(database.LoadFile(QStringLiteral(ROOMPLAYER_FIXTURES "/late-start-room.sql")));
    database.Stop();

    TestProgramFolder folder;
    WriteRoomFolder(folder,
                    QStringLiteral("ServerLaguHost=") + database.Host() + QStringLiteral("\r\n"));
    NotedBoxes boxes;

    Tfmodule module(folder.Path());
    Tfloading loading(module); // its timer runs, as in the program
    const QString host = database.Host().section(QLatin1Char(';'), 0, 0) + QLatin1Char(':') +
                         database.Host().section(QLatin1String("Port="), 1);

    QString noticeWhileDown;
    NoteNoticeAt(kServerDownMs - 3000, loading, noticeWhileDown);
    QElapsedTimer sinceServerUp;
    QTimer::singleShot(kServerDownMs, &loading, [&] {
        EXPECT_TRUE(database.Start());
        sinceServerUp.start();
    });
    // Once the room answers on its port, its player window is closed, which ends start-up.
    qint64 answeredAfterMs = -1;
    QStringList log;
    bool asking = false;
    TestController controller(module.CommandKey, kRoomPort);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loading, [&] {
        if (asking || !sinceServerUp.isValid())
            return;
        asking = true; // a request keeps the window thread working, so this may come again
        const bool answered = !controller.Send(QStringLiteral("38#")).startsWith("failed");
        asking = false;
        if (!answered || answeredAfterMs >= 0)
            return;
        answeredAfterMs = sinceServerUp.elapsed();
        poll.stop();
        log = loading.player->MemLog.Lines();
        loading.player->close();
    });
    poll.start(200);
    QTimer::singleShot(kServerDownMs + 60000, &loading, [] { QApplication::exit(1); });
    QApplication::exec();

    ASSERT_GE(answeredAfterMs, 0) << "the room did not answer; boxes: "
                                  << boxes.texts.join(QLatin1Char('|')).toStdString();
    // The preparation that starts the command server comes about five seconds after the window.
    EXPECT_LT(answeredAfterMs, 12000);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(noticeWhileDown.startsWith(QStringLiteral("Menunggu server database ") + host +
                                           QStringLiteral(" ... ")))
        << noticeWhileDown.toStdString();
    EXPECT_FALSE(loading.lblMenunggu->isVisibleTo(&loading));
    EXPECT_EQ(loading.Shared, QStringList{QStringLiteral("K")});
    const QStringList waited = log.filter(QStringLiteral("Start-up waited "), Qt::CaseSensitive);
    ASSERT_EQ(waited.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waited[0].contains(QStringLiteral(" s for the database server ") + host))
        << waited[0].toStdString();
}

TEST(LateServerStartupTest, APlayerWindowWaitsForASoundServerThatIsNotUpYet)
{
    SetOwnComputerName("ROOM-PC-11"); // a room of the suite's server, with two shares
    PrivateSoundServer sound({QStringLiteral("room_a")});
    sound.MakeTheProgramsServer(); // nothing listens there yet
    TestProgramFolder folder;
    WriteRoomFolder(folder, QStringLiteral("ServerLaguHost=localhost;Socket=") +
                                qEnvironmentVariable("ROOMPLAYER_TEST_DB_SOCKET") +
                                QStringLiteral("\r\n"));
    NotedBoxes boxes;

    Tfmodule module(folder.Path());
    Tfloading loading(module);
    QString noticeWhileDown;
    NoteNoticeAt(6000, loading, noticeWhileDown);
    QTimer::singleShot(7000, &loading, [&sound] { EXPECT_TRUE(sound.Start()); });
    QStringList log;
    QTimer shown;
    QObject::connect(&shown, &QTimer::timeout, &loading, [&] {
        if (!loading.player || !loading.player->isVisible())
            return;
        shown.stop();
        log = loading.player->MemLog.Lines();
        loading.player->close();
    });
    shown.start(50);
    QTimer::singleShot(60000, &loading, [] { QApplication::exit(1); });
    QApplication::exec();

    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(noticeWhileDown.startsWith(QStringLiteral("Menunggu server suara ... ")))
        << noticeWhileDown.toStdString();
    ASSERT_TRUE(loading.player) << "no player window";
    EXPECT_EQ(loading.player->Sys_idroom->value(), 11);
    EXPECT_EQ(log.filter(QStringLiteral(" s for the sound server: ")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
}
