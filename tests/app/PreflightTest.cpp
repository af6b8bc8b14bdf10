// roomplayer --check and its other options, run as an installer runs them, against the test
// server's venue. Runs in network, UTS and mount namespaces of its own (see tests/CMakeLists.txt):
// the computer name is set here, the share hosts it probes are this namespace's loopback, and
// the drive folders mounted here are seen by nothing else.
#include "support/OwnComputerName.h"
#include "support/PrivateDisplay.h"
#include "support/TestDatabase.h"
#include "support/TestFolders.h"
#include "support/TestPlayer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    QString output;
};

class PreflightTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_FALSE(display_.Name().empty()) << "Xvfb did not start";
        // The device's path goes into dsp.ini as ComPort, so the check opens a real terminal
        // device. Both ends stay open until TearDown; with the controlling end closed, opening the
        // device would fail.
        ASSERT_EQ(openpty(&processorLine_, &processorDevice_, deviceName_, nullptr, nullptr), 0);
        folder.WritePictures();
        ASSERT_TRUE(QFile::copy(QStringLiteral(ROOMPLAYER_PAGE),
                                folder.Path() + QStringLiteral("CaApi.htm")));
        // The test venue knows this name as room 15. A test that changes it must set it back
        // before it expects a passing check.
        SetComputerName("CHECK-PC-15");
        folder.WriteFile(QStringLiteral("dsp.ini"), QByteArray("[DSP]\r\nComPort=") + deviceName_ +
                                                        "\r\n[DEFAULT]\r\nMIC=7\r\n");
    }

    void TearDown() override
    {
        for (const QByteArray& path : mounted_)
            umount(path.constData());
        close(processorLine_);
        close(processorDevice_);
    }

    static void SetComputerName(const QByteArray& name) { SetOwnComputerName(name.constData()); }

    // A complete setting.ini on this namespace's loopback and the test server's socket, with
    // `extra` lines at the end of [PlayerKaraoke] and `security` as the [Security] lines.
    void WriteSettings(const QString& extra = QString(), const QString& security = QString())
    {
        folder.WriteFile(
            QStringLiteral("setting.ini"),
            (QStringLiteral("; a room of the test venue\r\n[PlayerKaraoke]\r\n"
                            "ServerLaguHost=") +
             TestServerSocketHost() + QStringLiteral("\r\nDatabaseLagu=") + TestCatalogueName() +
             QStringLiteral("\r\nVolMaster=1\r\nVolAwal=0x1F\r\nIntervalPromo=5000\r\n"
                            "DSPType=1\r\n") +
             extra + QStringLiteral("[Transaksi]\r\nServerTransaksi=127.0.0.1\r\n[Security]\r\n") +
             security + QStringLiteral("[Linux]\r\nPromoFolder=") + folder.PromoFolder() +
             QStringLiteral("\r\nDriveRoot=") + folder.Path() + QStringLiteral("drives\r\n"))
                .toUtf8());
        SetSettingsMode(0600); // as roomplayer-setup leaves it
    }

    // More [Linux] lines at the end of the setting.ini that WriteSettings made.
    void AddLinuxSettings(const QString& lines)
    {
        QFile file(folder.Path() + QStringLiteral("setting.ini"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(lines.toUtf8());
    }

    void SetSettingsMode(mode_t mode)
    {
        const QByteArray path = (folder.Path() + QStringLiteral("setting.ini")).toLocal8Bit();
        ASSERT_EQ(chmod(path.constData(), mode), 0) << std::strerror(errno);
    }

    // The player's environment: the private display, never the desktop's.
    QProcessEnvironment PlayerEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display_.Name()));
        return environment;
    }

    Outcome Roomplayer(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(PlayerEnvironment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ROOMPLAYER), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
    }

    Outcome Check()
    {
        return Roomplayer({QStringLiteral("--check"), QStringLiteral("--folder"), folder.Path()});
    }

    QString DriveFolder(const char* drive) const
    {
        return folder.Path() + QStringLiteral("drives/") + QLatin1String(drive);
    }

    // Mounts a file system of the test's own on the drive letter's folder, as the player's
    // start-up would have mounted the share there; unmounted at the end of the test.
    void MountDrive(const char* drive)
    {
        const QByteArray path = DriveFolder(drive).toLocal8Bit();
        ASSERT_TRUE(QDir().mkpath(DriveFolder(drive)));
        ASSERT_EQ(mount("roomplayer-test", path.constData(), "tmpfs", 0, nullptr), 0)
            << std::strerror(errno) << " (run through ctest, which gives it a mount namespace)";
        mounted_.append(path);
    }

    TestProgramFolder folder;

private:
    PrivateDisplay display_; // the kiosk guard's display; nothing of the desktop's
    QList<QByteArray> mounted_;
    int processorLine_ = -1;
    int processorDevice_ = -1;
    char deviceName_[128] = {};
};

// The text must stand on the line that starts with PROBLEM; the same words on an OK line do not
// count.
bool HasProblemLine(const QString& output, const QString& text)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.startsWith(QLatin1String("PROBLEM")) && line.contains(text);
    });
}

TEST_F(PreflightTest, TheTestVenuePassesEveryCheckWithTheSecretsMasked)
{
    WriteSettings({}, QStringLiteral("CommandKey=Kunci-Rahasia\r\n"));
    AddLinuxSettings(QStringLiteral(
        "TvNotes=off\r\nPairingUrl=http://venue-server:8080/r/{channel}?k={code}\r\n"));
    MountDrive("K");
    MountDrive("L");
    const Outcome run = Check();
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QLatin1String("PROBLEM"))) << run.output.toStdString();
    for (const char* line :
         {"OK      catalogue database \"karaoke\" procedure CariJudulArtis: callable with 8",
          "OK      authentication database \"authentification\" procedure setRamdom: callable",
          "OK      room of this PC \"CHECK-PC-15\": room 15, registered, 2 song shares",
          "OK      song share //127.0.0.1/LAGU2 on L: host 127.0.0.1 answers",
          "drives/K mounted now: roomplayer-test (tmpfs), not by the player, which uses its "
          "files and leaves it mounted",
          "OK      promo folder", "OK      audio output VolMaster=1: selects",
          "OK      audio processor serial line (DSPType=1)", "OK      ICMP echo",
          "OK      kiosk guard display: X11 display :", "CommandKey=********",
          "OK      session-ending event akhiri_sesi_habis: enabled on this server",
          "OK      [Linux] PairingUrl: the QR code opens "
          "http://venue-server:8080/r/{channel}?k={code}",
          " TvNotes=off PairingUrl=http://venue-server:8080/r/{channel}?k={code}"})
        EXPECT_TRUE(run.output.contains(QLatin1String(line))) << line << "\n"
                                                              << run.output.toStdString();
    EXPECT_EQ(run.output.count(QLatin1String(" procedure ")), 14);
    EXPECT_FALSE(run.output.contains(QLatin1String("Kunci-Rahasia")));
    EXPECT_FALSE(run.output.contains(QLatin1String("roomplayer_venue")));
}

// Each broken installation is named on a PROBLEM line, with the file, line and key where a
// setting is at fault, and the check fails.
TEST_F(PreflightTest, ABrokenInstallationIsNamedWithItsPlace)
{
    struct Case {
        const char* what;
        std::function<void(PreflightTest&)> breakIt;
        QStringList expected; // on one PROBLEM line
    };
    const QVector<Case> cases = {
        {"a value that does not convert",
         [](PreflightTest& t) { t.WriteSettings(QStringLiteral("MonitorPerintah=yes\r\n")); },
         {QStringLiteral("setting.ini:9: MonitorPerintah: \"yes\" is not a whole number")}},
        {"an unknown key and a section of none",
         [](PreflightTest& t) {
             t.WriteSettings(QStringLiteral("VolumeMaster=3\r\n[Printer]\r\nPort=1\r\n"));
         },
         {QStringLiteral("setting.ini:9: VolumeMaster: unknown key"),
          QStringLiteral("setting.ini:10: unknown section [Printer]")}},
        {"a QR code address that a phone cannot open",
         [](PreflightTest& t) {
             t.WriteSettings();
             t.AddLinuxSettings(QStringLiteral("PairingUrl=venue-server/r/{channel}?k={code}\r\n"));
         },
         {QStringLiteral("[Linux] PairingUrl: \"venue-server/r/{channel}?k={code}\" is no "
                         "http:// or https:// address")}},
        {"an unreadable setting file",
         [](PreflightTest& t) { QDir(t.folder.Path()).mkdir(QStringLiteral("setting.ini")); },
         {QStringLiteral("setting.ini: cannot be read")}},
        {"a wrong database password",
         [](PreflightTest& t) {
             t.WriteSettings({}, QStringLiteral("DatabasePassword=not-the-password\r\n"));
         },
         {QStringLiteral("catalogue database \"karaoke\": Access denied"),
          QStringLiteral("DatabasePassword")}},
        {"a PC that no room names",
         [](PreflightTest& t) {
             t.WriteSettings();
             SetComputerName("NO-SUCH-PC");
         },
         {QStringLiteral("room of this PC \"NO-SUCH-PC\": no room of the catalogue has this "
                         "computer name; the player shows \"Room Anda Tidak Valid\"")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.Path() + QStringLiteral("setting.ini"));
        QDir(folder.Path()).rmdir(QStringLiteral("setting.ini"));
        SetComputerName("CHECK-PC-15");
        c.breakIt(*this);
        const Outcome run = Check();
        EXPECT_EQ(run.status, 1);
        for (const QString& expected : c.expected)
            EXPECT_TRUE(HasProblemLine(run.output, expected)) << expected.toStdString() << "\n"
                                                              << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QLatin1String("not-the-password")));
    }
}

// The check says which video output the PC would get and why, and names a video setting that
// the player does not know. A render node is shown to it in a folder of the test's own.
TEST_F(PreflightTest, TheVideoOutputIsNamedWithWhy)
{
    QTemporaryDir devices;
    ASSERT_TRUE(QDir(devices.path()).mkpath(QStringLiteral("dri")));
    const QString node = devices.filePath(QStringLiteral("dri/renderD128"));
    QFile(node).open(QIODevice::WriteOnly);
    const struct {
        const char* lines;
        bool renderNode;
        const char* verdict; // OK or PROBLEM
        QString text;
    } cases[] = {
        {"", true, "OK",
         QStringLiteral("mpv draws the video: the GPU output (GPU device %1), X11 images if it "
                        "cannot start")
             .arg(node)},
        {"", false, "OK", QStringLiteral("mpv draws the video: X11 images: no GPU device")},
        {"VideoOutput=x11\r\n", true, "OK",
         QStringLiteral("mpv draws the video: X11 images (VideoOutput=x11)")},
        {"VideoOutput=GPU\r\n", false, "OK",
         QStringLiteral("mpv draws the video: the GPU output alone (VideoOutput=gpu)")},
        {"VideoPath=software\r\n", true, "OK",
         QStringLiteral("the window draws the video (VideoPath=software)")},
        {"VideoOutput=opengl\r\n", true, "PROBLEM",
         QStringLiteral("VideoOutput=opengl is not auto, gpu or x11; the player takes auto")},
        {"VideoPath=gpu\r\n", true, "PROBLEM",
         QStringLiteral("VideoPath=gpu is neither native nor software; the player draws the "
                        "video the native way")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteSettings();
        AddLinuxSettings(QLatin1String(c.lines));
        if (c.renderNode)
            qputenv("ROOMPLAYER_TEST_DEVICES", devices.path().toLocal8Bit());
        else
            qputenv("ROOMPLAYER_TEST_DEVICES", (devices.path() + "/dri").toLocal8Bit());
        const Outcome run = Check();
        qunsetenv("ROOMPLAYER_TEST_DEVICES");
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        const bool found = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
            return line.startsWith(QLatin1String(c.verdict)) &&
                   line.contains(QStringLiteral(" video output ")) && line.contains(c.text);
        });
        EXPECT_TRUE(found) << c.text.toStdString() << "\n" << run.output.toStdString();
    }
}

// A setting.ini that holds a password or the key text and that others may read is a problem, named
// with the chmod that fixes it; one that holds neither may be read by anyone.
TEST_F(PreflightTest, SecretsInASettingFileOthersCanReadAreNamedWithTheChmod)
{
    const QString path = folder.Path() + QStringLiteral("setting.ini");
    const QString owner = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    const QString group = QString::fromLocal8Bit(getgrgid(getegid())->gr_name);
    const struct {
        mode_t mode;
        QString security;
        QString expected; // empty: no such line
    } cases[] = {
        {0644, QStringLiteral("DatabasePassword=not-the-password\r\n"),
         QStringLiteral("holds DatabasePassword and is readable by every user of this PC (mode "
                        "644) -- fix: chmod 600 %1 (it stays readable by its owner, %2, who must "
                        "be the player's user)")
             .arg(path, owner)},
        {0640, QStringLiteral("CommandKey=Kunci-Rahasia\r\n"),
         QStringLiteral("holds CommandKey and is readable by the members of the group %1 (mode "
                        "640)")
             .arg(group)},
        {0604, QStringLiteral("DatabasePassword=not-the-password\r\nCommandKey=Kunci-Rahasia\r\n"),
         QStringLiteral("holds DatabasePassword and CommandKey and is readable by every user")},
        {0644, QStringLiteral("DatabaseUser=venue\r\nDatabasePassword=\r\n"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.security.toStdString());
        WriteSettings({}, c.security);
        SetSettingsMode(c.mode);
        const Outcome run = Check();
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(run.output.contains(QLatin1String("is readable by")))
                << run.output.toStdString();
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(HasProblemLine(run.output, path + QStringLiteral(": ") + c.expected))
            << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QLatin1String("not-the-password")));
        EXPECT_FALSE(run.output.contains(QLatin1String("Kunci-Rahasia")));
    }
}

// The running player's memory holds the settings' secrets: it sets its core size limit to 0 and
// makes itself not dumpable at its start, whatever limit it was started with. Not dumpable shows
// from outside as a process of the same user and rights whose memory cannot be opened.
TEST_F(PreflightTest, TheRunningPlayerLeavesNoCoreFile)
{
    WriteSettings();
    QFile settings(folder.Path() + QStringLiteral("setting.ini"));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    // Still in [Linux]: the start-up commands touch neither this machine's clock nor its mounts.
    settings.write("MountCommand=true\r\nUnmountCommand=true\r\nTimeCommand=true\r\n"
                   "AudioOutput=null\r\n");
    settings.close();
    const QString program = folder.Path() + QStringLiteral("roomplayer");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ROOMPLAYER), program));
    // Root's right to read any process's memory is dropped for the player and the probes alike,
    // so that only the player's own setting decides.
    const QStringList withoutPtraceRight{QStringLiteral("--bounding-set=-sys_ptrace"),
                                         QStringLiteral("--inh-caps=-sys_ptrace")};
    const auto start = [&](QProcess& process, const QStringList& command) {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setChildProcessModifier([] {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_CORE, &unlimited);
        });
        process.start(QStringLiteral("setpriv"), withoutPtraceRight + command);
        return process.waitForStarted(10000);
    };
    const auto memoryOpens = [&](const QProcess& process) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral("setpriv"),
                    withoutPtraceRight +
                        QStringList{QStringLiteral("dd"),
                                    QStringLiteral("if=/proc/%1/mem").arg(process.processId()),
                                    QStringLiteral("count=0"), QStringLiteral("status=none")});
        return probe.waitForFinished(10000) && probe.exitCode() == 0;
    };
    const auto coreLimit = [](const QProcess& process) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(process.processId()));
        if (!limits.open(QIODevice::ReadOnly))
            return QString();
        for (const QString& line : QString::fromLatin1(limits.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Max core file size")))
                return line.simplified();
        return QString();
    };

    QProcess dumpable;
    ASSERT_TRUE(start(dumpable, {QStringLiteral("sleep"), QStringLiteral("60")}));
    EXPECT_TRUE(
        WaitUntil([&] { return coreLimit(dumpable).contains(QLatin1String("unlimited")); }, 10000));
    EXPECT_TRUE(memoryOpens(dumpable)) << "the probe cannot tell a dumpable process";
    dumpable.kill();
    dumpable.waitForFinished(10000);

    QProcess player;
    player.setProcessEnvironment(PlayerEnvironment());
    ASSERT_TRUE(start(player, {program}));
    const QString noCore = QStringLiteral("Max core file size 0 0 bytes");
    EXPECT_TRUE(
        WaitUntil([&] { return coreLimit(player) == noCore && !memoryOpens(player); }, 10000))
        << coreLimit(player).toStdString();
    EXPECT_EQ(player.state(), QProcess::Running);
    player.kill();
    player.waitForFinished(10000);
}

// A share whose drive folder is not mounted now is a problem (its songs cannot play), named
// with the command line that mounts it, without the password, and the rights that takes.
TEST_F(PreflightTest, AShareThatIsNotMountedIsNamedWithItsMountCommand)
{
    WriteSettings();
    MountDrive("L");
    const Outcome run = Check();
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.output.contains(QLatin1String("All is well"))) << run.output.toStdString();
    const QString expected =
        QStringLiteral("song share //127.0.0.1/LAGU1 on K: %1 is not mounted now; the player "
                       "mounts it at start with: PASSWD=******** USER=user-k mount.cifs "
                       "//127.0.0.1/LAGU1 %1 (PASSWD: the share's passwordshare), run as root, "
                       "which may mount -- fix: start the player; when the share stays "
                       "unmounted, its log line \"Mapped //127.0.0.1/LAGU1 on K: not mounted: "
                       "...\" says why")
            .arg(DriveFolder("K"));
    EXPECT_TRUE(HasProblemLine(run.output, expected)) << run.output.toStdString();
    EXPECT_FALSE(HasProblemLine(run.output, QStringLiteral("on L:"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QLatin1String("pass-k")));
}

// The expected messages below spell out the same address, so both must change together.
constexpr const char* kDefaultServer = "10.0.0.1";

// The player's built-in server address, made a local address of this test's network namespace
// for as long as the object lives, so that a connection to it is seen instead of lost.
class DefaultServerAddress {
public:
    DefaultServerAddress() { added_ = Ip({QStringLiteral("add")}); }
    ~DefaultServerAddress()
    {
        // Removes only an address this object added; one that was there before made the add fail
        // and is left alone.
        if (added_)
            Ip({QStringLiteral("del")});
    }
    bool Added() const { return added_; }

private:
    static bool Ip(const QStringList& verb)
    {
        // execute returns a negative value when the tool cannot be started, so a missing `ip`
        // counts as a failure too.
        return QProcess::execute(
                   QStringLiteral("ip"),
                   QStringList{QStringLiteral("addr")} + verb +
                       QStringList{QLatin1String(kDefaultServer) + QStringLiteral("/32"),
                                   QStringLiteral("dev"), QStringLiteral("lo")}) == 0;
    }
    bool added_ = false;
};

// A TCP listener that only notes whether a connection came.
class Listener {
public:
    // The socket already exists here, made by its member initializer. Failures are not thrown but
    // leave Listening() false, so the caller must test that first.
    Listener(const char* host, int port)
    {
        address_.sin_family = AF_INET;
        address_.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, host, &address_.sin_addr);
        const int one = 1;
        // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        listening_ = bind(socket_, Address(), sizeof address_) == 0 && listen(socket_, 8) == 0;
    }
    ~Listener() { close(socket_); }
    bool Listening() const { return listening_; }
    // Points into this object, so it must not outlive the listener.
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    bool Connected(int milliseconds) const
    {
        // A listening socket becomes readable when a connection waits to be accepted. Nothing here
        // accepts one, so a connection stays queued, and a test for "none came" has to precede any
        // deliberate connection.
        pollfd waiting{socket_, POLLIN, 0};
        return poll(&waiting, 1, milliseconds) == 1;
    }

private:
    int socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address_{};
    bool listening_ = false;
};

// The folder as roomplayer-setup makes it names no server: the check says so, with the default
// the player would use, and connects to nothing there.
TEST_F(PreflightTest, AnUneditedFolderReachesNoServer)
{
    // Comes before the address is added, which would otherwise change the loopback of the machine
    // itself.
    if (!InNamespaceOfItsOwn("net"))
        GTEST_SKIP() << "needs a network namespace of its own (run it through ctest)";
    // Declared before the listener because bind needs the address to be local; destruction in
    // reverse order closes the listener before the address goes.
    const DefaultServerAddress address;
    if (!address.Added())
        GTEST_SKIP() << "this namespace does not let the test add an address";
    const Listener databasePort(kDefaultServer, 3306);
    ASSERT_TRUE(databasePort.Listening());
    QFile setupTemplate(QStringLiteral(ROOMPLAYER_SETTINGS_TEMPLATE));
    ASSERT_TRUE(setupTemplate.open(QIODevice::ReadOnly));
    const QByteArray settings = setupTemplate.readAll();
    // Guards the test's premise: the template still mentions both keys, so the "not set" messages
    // below concern settings an installer finds there.
    ASSERT_TRUE(settings.contains("ServerLaguHost") && settings.contains("ServerTransaksi"));
    folder.WriteFile(QStringLiteral("setting.ini"), settings);

    const Outcome run = Check();
    EXPECT_EQ(run.status, 1);
    for (const char* text :
         {"PROBLEM database server: [PlayerKaraoke] ServerLaguHost not set; the player would use "
          "\"10.0.0.1\", so the databases were not checked -- fix: set ServerLaguHost",
          "PROBLEM time server: [Transaksi] ServerTransaksi not set; the player would set this "
          "PC's clock from \"10.0.0.1\" -- fix: set ServerTransaksi"})
        EXPECT_TRUE(run.output.contains(QLatin1String(text))) << text << "\n"
                                                              << run.output.toStdString();
    // Lines about a single database read like `catalogue database "karaoke"`; none may appear when
    // the server is not set.
    EXPECT_FALSE(run.output.contains(QLatin1String("database \""))) << run.output.toStdString();
    // The check has already exited, so a connection it made would be in the queue by now and a
    // short wait is enough.
    EXPECT_FALSE(databasePort.Connected(200)) << "the check connected to 10.0.0.1";

    // The listener does see a connection: the assertion above could fail.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection from the listen queue, so connect succeeds without an
    // accept.
    EXPECT_EQ(connect(probe, databasePort.Address(), sizeof(sockaddr_in)), 0);
    EXPECT_TRUE(databasePort.Connected(5000));
    close(probe);
}

// A catalogue whose session-ending event does not run on the server reached is named, with the
// statement that enables it there.
TEST_F(PreflightTest, ASessionEventThatDoesNotRunIsNamed)
{
    // Exceptions become test failures here. The scope guard below also calls this from its
    // destructor, where an escaping exception would end the whole test program.
    const auto setEvent = [](const QString& state) {
        try {
            CallTestProcedure(QStringLiteral("TestSetSessionEvent('%1')").arg(state), nullptr,
                              TestServerSocketHost());
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what();
        }
    };
    // Set up before the first change, so the event is enabled again even if the test leaves early.
    // The state lives in the test server, and the passing check above needs it enabled.
    const auto restore = qScopeGuard([&] { setEvent(QStringLiteral("ENABLED")); });
    WriteSettings();
    // The two states need different remedies. For the replicated event, wsrep_on = OFF keeps the
    // ALTER EVENT on this node; the plain disabled one needs no such step.
    const struct {
        const char* state;
        const char* expected;
    } cases[] = {
        {"SLAVESIDE_DISABLED",
         "disabled on this server, a Galera node that received it by replication: sessions past "
         "their time end only on "
         "nodes where it is enabled -- fix: as an administrator on this node alone, run: SET "
         "SESSION wsrep_on = OFF; ALTER EVENT `karaoke`.`akhiri_sesi_habis` ENABLE;"},
        {"DISABLED", "disabled on this server: sessions past their booked time are not ended -- "
                     "fix: as an administrator, run: ALTER EVENT `karaoke`.`akhiri_sesi_habis` "
                     "ENABLE;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        setEvent(QLatin1String(c.state));
        const Outcome run = Check();
        EXPECT_EQ(run.status, 1);
        // Prefix and expected text are joined, so the finding and its remedy must stand together
        // on one PROBLEM line.
        EXPECT_TRUE(HasProblemLine(run.output, QLatin1String("session-ending event "
                                                             "akhiri_sesi_habis: ") +
                                                   QLatin1String(c.expected)))
            << run.output.toStdString();
    }
}

// Covers the exit codes apart from a failed check's 1: 0 when the option was answered and 2 for
// wrong usage, here --folder without --check and a misspelt option.
TEST_F(PreflightTest, TheOtherOptionsAnswerWithoutAWindow)
{
    const struct {
        QStringList arguments;
        int status;
        const char* output;
    } cases[] = {
        {{QStringLiteral("--version")}, 0, "roomplayer " ROOMPLAYER_VERSION "\n"},
        {{QStringLiteral("--help")}, 0, "usage: roomplayer [--check [--folder DIR]]"},
        {{QStringLiteral("--folder"), QStringLiteral("/tmp")}, 2, "--folder goes with --check"},
        {{QStringLiteral("--chek")}, 2, "unknown option \"--chek\""},
    };
    for (const auto& c : cases) {
        // Calls Roomplayer directly, since Check() would add --check and --folder to the arguments
        // under test.
        const Outcome run = Roomplayer(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.output))) << run.output.toStdString();
    }
}

} // namespace
