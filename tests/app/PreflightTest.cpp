// roomplayer --check and its other options, run as an installer runs them, against the test
// server's venue. Runs in network and UTS namespaces of its own (see tests/CMakeLists.txt): the
// computer name is set here, and the share hosts it probes are this namespace's loopback.
#include "support/TestDatabase.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    QString output;
};

// An X server of the test's own for the kiosk guard's display; nothing of the desktop's.
class TestDisplay {
public:
    TestDisplay()
    {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server_.start();
        if (server_.waitForReadyRead(10000))
            name_ = QLatin1Char(':') + QString::fromLatin1(server_.readLine().trimmed());
    }
    ~TestDisplay()
    {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    QString Name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

class PreflightTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_FALSE(display_.Name().isEmpty()) << "Xvfb did not start";
        ASSERT_EQ(openpty(&processorLine_, &processorDevice_, deviceName_, nullptr, nullptr), 0);
        folder.WritePictures();
        ASSERT_TRUE(QFile::copy(QStringLiteral(ROOMPLAYER_PAGE),
                                folder.Path() + QStringLiteral("CaApi.htm")));
        SetComputerName("CHECK-PC-15");
        folder.WriteFile(QStringLiteral("dsp.ini"), QByteArray("[DSP]\r\nComPort=") + deviceName_ +
                                                        "\r\n[DEFAULT]\r\nMIC=7\r\n");
    }

    void TearDown() override
    {
        close(processorLine_);
        close(processorDevice_);
    }

    static void SetComputerName(const QByteArray& name)
    {
        ASSERT_EQ(sethostname(name.constData(), size_t(name.size())), 0);
    }

    // A complete setting.ini on this namespace's loopback and the test server's socket, with
    // `extra` lines at the end of [PlayerKaraoke] and `security` as the [Security] lines.
    void WriteSettings(const QString& extra = QString(), const QString& security = QString())
    {
        folder.WriteFile(
            QStringLiteral("setting.ini"),
            (QStringLiteral("; a room of the test venue\r\n[PlayerKaraoke]\r\n"
                            "ServerLaguHost=localhost;Socket=") +
             qEnvironmentVariable("ROOMPLAYER_TEST_DB_SOCKET") +
             QStringLiteral("\r\nDatabaseLagu=") + TestCatalogueName() +
             QStringLiteral("\r\nVolMaster=1\r\nVolAwal=0x1F\r\nIntervalPromo=5000\r\n"
                            "DSPType=1\r\n") +
             extra + QStringLiteral("[Transaksi]\r\nServerTransaksi=127.0.0.1\r\n[Security]\r\n") +
             security + QStringLiteral("[Linux]\r\nPromoFolder=") + folder.PromoFolder() +
             QStringLiteral("\r\nDriveRoot=") + folder.Path() + QStringLiteral("drives\r\n"))
                .toUtf8());
    }

    Outcome Roomplayer(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), display_.Name());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ROOMPLAYER), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
    }

    Outcome Check()
    {
        return Roomplayer({QStringLiteral("--check"), QStringLiteral("--folder"), folder.Path()});
    }

    TestProgramFolder folder;

private:
    TestDisplay display_;
    int processorLine_ = -1;
    int processorDevice_ = -1;
    char deviceName_[128] = {};
};

TEST_F(PreflightTest, TheTestVenuePassesEveryCheckWithTheSecretsMasked)
{
    WriteSettings({}, QStringLiteral("CommandKey=Kunci-Rahasia\r\n"));
    const Outcome run = Check();
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QLatin1String("PROBLEM"))) << run.output.toStdString();
    for (const char* line :
         {"OK      catalogue database \"karaoke\" procedure CariJudulArtis: callable with 8",
          "OK      authentication database \"authentification\" procedure setRamdom: callable",
          "OK      room of this PC \"CHECK-PC-15\": room 15, registered, 2 song shares",
          "OK      song share //127.0.0.1/LAGU2 on L: host 127.0.0.1 answers",
          "OK      promo folder", "OK      audio output VolMaster=1: selects",
          "OK      audio processor serial line (DSPType=1)", "OK      ICMP echo",
          "OK      kiosk guard display: X11 display :", "CommandKey=********"})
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
        for (const QString& expected : c.expected) {
            const QStringList lines = run.output.split(QLatin1Char('\n'));
            const bool named = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) {
                return l.startsWith(QLatin1String("PROBLEM")) && l.contains(expected);
            });
            EXPECT_TRUE(named) << expected.toStdString() << "\n" << run.output.toStdString();
        }
        EXPECT_FALSE(run.output.contains(QLatin1String("not-the-password")));
    }
}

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
        const Outcome run = Roomplayer(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.output))) << run.output.toStdString();
    }
}

} // namespace
