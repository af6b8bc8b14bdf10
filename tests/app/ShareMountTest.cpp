// The start-up's mounting of the song shares, with mount commands of the test's own: each share
// that is not mounted says why in the activity log. Runs in network, UTS and mount namespaces of
// its own (see tests/CMakeLists.txt): 198.51.100.7 does not answer there, and what a command
// mounts stays inside.
#include "app/Tfloading.h"
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "player/Tfplayer.h"
#include "support/OwnComputerName.h"
#include "support/TestFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

// Whether a process still runs (a zombie has ended).
bool Running(const QByteArray& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
    if (pid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype state = fields.lastIndexOf(')') + 2;
    return state < fields.size() && fields[state] != 'Z' && fields[state] != 'X';
}

class ShareMountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InNamespaceOfItsOwn("net") && InNamespaceOfItsOwn("uts"))
            << "run through ctest, which gives the test namespaces of its own";
        previousAnswerer_ = SetMessageBoxAnswerer([this](MessageBoxKind, const QString& text) {
            boxes.append(text);
            return true;
        });
        folder.WritePictures();
        // Dropping the drives and setting the clock run commands of the test's own too.
        WriteScript(QStringLiteral("does-nothing"), "exit 0");
        folder.WriteSettings(QStringLiteral("ServerLaguHost=localhost;Socket=") +
                                 qEnvironmentVariable("ROOMPLAYER_TEST_DB_SOCKET") +
                                 QStringLiteral("\r\nDatabaseLagu=karaoke\r\n"),
                             QStringLiteral("[Linux]\r\nAudioOutput=null\r\nDriveRoot=") +
                                 DriveRoot() + QStringLiteral("\r\nPromoFolder=") +
                                 folder.PromoFolder() + QStringLiteral("\r\nUnmountCommand=") +
                                 Script(QStringLiteral("does-nothing")) +
                                 QStringLiteral("\r\nTimeCommand=") +
                                 Script(QStringLiteral("does-nothing")) + QStringLiteral("\r\n"));
        SetOwnComputerName("ROOM-PC-11");
        module = std::make_unique<Tfmodule>(folder.Path());
        loading = std::make_unique<Tfloading>(*module);
        loading->tmrloading->stop();
        for (int tick = 0; tick < 4; ++tick) { // to the player window, whose log the lines go to
            QTimer::singleShot(0, loading.get(), [this] {
                loading->tmrloadingTimer();
                QApplication::exit(0);
            });
            QApplication::exec();
        }
        ASSERT_TRUE(loading->player);
    }

    void TearDown() override
    {
        loading.reset();
        SetMessageBoxAnswerer(previousAnswerer_);
    }

    QString DriveRoot() const { return folder.Path() + QStringLiteral("drives"); }
    QString Script(const QString& name) const { return folder.Path() + name; }

    void WriteScript(const QString& name, const QByteArray& body) const
    {
        folder.WriteFile(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(Script(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Maps one share of host 127.0.0.1 with `command` as the mount command; returns the lines
    // the attempt added to the activity log.
    QStringList MapWith(const QString& command, const QString& drive, const QString& share,
                        const QString& host = QStringLiteral("127.0.0.1"))
    {
        module->MountCommand = command;
        const qsizetype before = loading->player->MemLog.Lines().size();
        loading->Mapped(drive, QStringLiteral("user-") + drive, kPassword, host, share);
        return loading->player->MemLog.Lines().mid(before);
    }

    static inline const QString kPassword = QStringLiteral("geheim pass'word");
    TestProgramFolder folder;
    std::unique_ptr<Tfmodule> module;
    std::unique_ptr<Tfloading> loading;
    QStringList boxes;

private:
    MessageBoxAnswerer previousAnswerer_;
};

// One line per share, ending with what happened; a command's error output never shows the
// password, which it was given in its environment.
TEST_F(ShareMountTest, EachShareSaysWhetherItWasMountedAndWhyNot)
{
    const QString root = DriveRoot();
    WriteScript(QStringLiteral("fails"),
                "echo 'mount error(13): Permission denied:' \"$USER/$PASSWD\" >&2\n"
                "echo 'Refer to the mount.cifs(8) manual page' >&2\nexit 32");
    WriteScript(QStringLiteral("is-killed"), "kill -KILL $$");
    WriteScript(QStringLiteral("says-nothing"), "exit 0");
    WriteScript(QStringLiteral("mounts"), "mount -t tmpfs \"share-$USER\" \"$2\"");
    const struct {
        const char* command;
        const char* drive;
        QString line;
    } cases[] = {
        {"fails", "F",
         "Mapped //127.0.0.1/SONGS on F: not mounted: " + Script("fails") +
             " ended with status 32: mount error(13): Permission denied: user-F/********"},
        {"is-killed", "G",
         "Mapped //127.0.0.1/SONGS on G: not mounted: " + Script("is-killed") +
             " was ended by signal 9, with no error output"},
        {"says-nothing", "N",
         "Mapped //127.0.0.1/SONGS on N: not mounted: " + Script("says-nothing") +
             " ended with status 0, but " + root + "/N is not a mount point"},
        {"no-such-command", "X",
         "Mapped //127.0.0.1/SONGS on X: not mounted: " + Script("no-such-command") +
             " could not be started: "},
        {"mounts", "M", "Mapped //127.0.0.1/SONGS on M: mounted on " + root + "/M"},
        {"mounts", "m",
         "Mapped //127.0.0.1/SONGS on m: not mounted: drive m is taken by an earlier share of "
         "this room"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const QStringList lines =
            MapWith(Script(QLatin1String(c.command)), QLatin1String(c.drive), "SONGS");
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(c.line)) << lines[0].toStdString();
    }
    const QString mounted = root + QStringLiteral("/M");
    umount(mounted.toLocal8Bit().constData());

    // A host that does not answer is not mounted, and says so.
    EXPECT_TRUE(MapWith(Script("mounts"), "K", "SILENT", "198.51.100.7")
                    .value(0)
                    .endsWith("Mapped //198.51.100.7/SILENT on K: not mounted: host "
                              "198.51.100.7 does not answer within 500 ms"));

    // A folder mounted before the start is used as it is.
    const QString taken = root + QStringLiteral("/R");
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(mount("roomplayer-test", taken.toLocal8Bit().constData(), "tmpfs", 0, nullptr), 0)
        << std::strerror(errno);
    EXPECT_TRUE(MapWith(Script("mounts"), "R", "SONGS")
                    .value(0)
                    .endsWith("Mapped //127.0.0.1/SONGS on R: not mounted: its folder already "
                              "holds roomplayer-test (tmpfs), whose files are used"));
    umount(taken.toLocal8Bit().constData());

    const QString log = loading->player->MemLog.Lines().join('\n');
    EXPECT_FALSE(log.contains(QLatin1String("geheim"))) << log.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).toStdString();
}

// A mount command that hangs is stopped at the bound, with what it started, and the start-up
// goes on.
TEST_F(ShareMountTest, AMountThatHangsIsStoppedAfterTenSeconds)
{
    const QString sleeper = folder.Path() + QStringLiteral("sleeper.pid");
    WriteScript(QStringLiteral("hangs"),
                "echo 'waiting for the server' >&2\nsleep 60 &\necho $! > '" + sleeper.toUtf8() +
                    "'\nwait");
    QElapsedTimer clock;
    clock.start();
    const QStringList lines =
        MapWith(Script(QStringLiteral("hangs")), QStringLiteral("H"), QStringLiteral("SLOW"));
    const qint64 waited = clock.elapsed();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(
        "Mapped //127.0.0.1/SLOW on H: not mounted: " + Script(QStringLiteral("hangs")) +
        " did not end within 10 s and was stopped: waiting for the "
        "server"))
        << lines[0].toStdString();
    EXPECT_GE(waited, 10000);
    EXPECT_LT(waited, 13000);
    QFile pid(sleeper);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QByteArray sleeperPid = pid.readAll();
    ASSERT_FALSE(sleeperPid.trimmed().isEmpty());
    EXPECT_FALSE(Running(sleeperPid)) << "the command's own child outlived it";
}

} // namespace
