/*
 * Sets up a MariaDB server in a temporary folder and drives it through its life. The constructor
 * installs the data files, starts the server and loads the databases, each step only if the one
 * before succeeded. Folder, port and socket path stay the same for the object's life, so Start
 * after Stop serves the same data at the same address. The helper programs here connect as root
 * over the Unix socket, while Host gives the TCP address.
 */
#include "support/PrivateMariaDb.h"

#include "support/ServerProcess.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

QString UserName()
{
    // The effective user, given to both the installer and the server; when run as root, mariadbd
    // refuses to start unless --user names root explicitly.
    const passwd* user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("root");
}

// Runs a program to its end, its standard input from a file when one is given; true when it
// exits with 0. Its output is shown with the failure otherwise.
bool RunToEnd(const QString& program, const QStringList& arguments,
              const QString& input = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    process.start(program, arguments);
    // After 120 s without an end this counts as a failure too, and the QProcess destructor then
    // kills the program.
    const bool done = process.waitForFinished(120000);
    if (done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAll().toStdString();
    return false;
}

} // namespace

PrivateMariaDb::PrivateMariaDb()
{
    // Chosen once here and not in Start, so a restarted server is still reached through an earlier
    // Host().
    port_ = ClosedLoopbackPort();
    if (!dir_.isValid())
        ADD_FAILURE() << "no temporary folder for the database";
    else if (Install() && Start())
        Load();
}

PrivateMariaDb::~PrivateMariaDb()
{
    Stop();
}

QString PrivateMariaDb::Host() const
{
    return QStringLiteral("127.0.0.1;Port=") + QString::number(port_);
}

QString PrivateMariaDb::Socket() const
{
    return dir_.filePath(QStringLiteral("mysqld.sock"));
}

bool PrivateMariaDb::Install()
{
    // The "normal" method creates root without a password, which is why the later clients log in
    // with --user=root alone. --no-defaults keeps the machine's option files out and has to be the
    // first option.
    return RunToEnd(QStringLiteral("mariadb-install-db"),
                    {QStringLiteral("--no-defaults"),
                     QStringLiteral("--datadir=") + dir_.filePath(QStringLiteral("data")),
                     QStringLiteral("--user=") + UserName(),
                     QStringLiteral("--auth-root-authentication-method=normal"),
                     QStringLiteral("--skip-test-db")});
}

bool PrivateMariaDb::Start()
{
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.setStandardOutputFile(QProcess::nullDevice());
    EndWithTestProgram(server_);
    server_.start(QStringLiteral("mariadbd"),
                  {QStringLiteral("--no-defaults"),
                   QStringLiteral("--datadir=") + dir_.filePath(QStringLiteral("data")),
                   QStringLiteral("--user=") + UserName(), QStringLiteral("--socket=") + Socket(),
                   QStringLiteral("--port=") + QString::number(port_),
                   QStringLiteral("--bind-address=127.0.0.1"),
                   QStringLiteral("--log-error=") + dir_.filePath(QStringLiteral("error.log")),
                   QStringLiteral("--innodb-buffer-pool-size=32M"),
                   QStringLiteral("--skip-name-resolve")});
    // The pauses add up to 30 s (150 times 200 ms); the time each ping takes comes on top.
    for (int attempt = 0; attempt < 150 && Running(); ++attempt) {
        if (Answers())
            return true;
        QThread::msleep(200);
    }
    ADD_FAILURE() << "the private MariaDB did not start; see "
                  << dir_.filePath(QStringLiteral("error.log")).toStdString();
    return false;
}

namespace {

// True once every thread of the process is stopped: a stop signal takes effect on each thread
// only when that thread next runs, so a query sent at once could still be answered.
bool AllThreadsStopped(pid_t process)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // No threads listed means the process has gone, which must not pass for stopped.
    if (threads.isEmpty())
        return false;
    for (const QString& thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) S ...": the state follows the name's closing parenthesis.
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces or parentheses, so the last ')' counts. In "812
        // (mariadbd) S 1" it is at 13 and the state at 15. Without any ')' the sum is -1 + 2 = 1,
        // which the check for less than 2 turns away.
        const qsizetype state = line.lastIndexOf(')') + 2;
        // 'T' is stopped by a signal, 't' stopped by a tracer; one thread in another state is
        // enough for false.
        if (state < 2 || state >= line.size() || (line[state] != 'T' && line[state] != 't'))
            return false;
    }
    return true;
}

} // namespace

void PrivateMariaDb::Freeze()
{
    if (!Running())
        return;
    const pid_t server = pid_t(server_.processId());
    kill(server, SIGSTOP);
    // kill() only sends the signal, so this waits for its effect, for at most 2000 pauses of 1 ms.
    for (int i = 0; i < 2000 && !AllThreadsStopped(server); ++i)
        QThread::msleep(1);
}

void PrivateMariaDb::Thaw()
{
    if (Running())
        kill(pid_t(server_.processId()), SIGCONT);
}

void PrivateMariaDb::Stop()
{
    if (!Running())
        return;
    // A stopped process does not act on SIGTERM until it is continued, so a frozen server would
    // sit out the whole wait below and be killed. SIGCONT does nothing to a server that is running
    // normally.
    Thaw();
    server_.terminate();
    // A clean shutdown gets 60 s before SIGKILL; the second wait collects the killed process, so
    // that server_ can be started again.
    if (!server_.waitForFinished(60000)) {
        server_.kill();
        server_.waitForFinished();
    }
}

bool PrivateMariaDb::Answers()
{
    QProcess ping;
    ping.start(QStringLiteral("mariadb-admin"),
               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + Socket(),
                QStringLiteral("--user=root"), QStringLiteral("ping")});
    return ping.waitForFinished(10000) && ping.exitCode() == 0;
}

bool PrivateMariaDb::LoadFile(const QString& sqlFile)
{
    // Without --force the client stops at the first failing statement and exits non-zero, which
    // RunToEnd reports. No database is selected here, so the file has to name the one it uses.
    return RunToEnd(QStringLiteral("mariadb"),
                    {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + Socket(),
                     QStringLiteral("--user=root")},
                    sqlFile);
}

bool PrivateMariaDb::Load()
{
    // Shared by both steps: the script takes these options after its "--", while the client below
    // needs --no-defaults put in front of them.
    const QStringList client = {QStringLiteral("--socket=") + Socket(),
                                QStringLiteral("--user=root")};
    if (!RunToEnd(QStringLiteral("bash"),
                  QStringList{QStringLiteral(ROOMPLAYER_DB_LOAD), QStringLiteral("--catalogue"),
                              TestCatalogueName(), QStringLiteral("--")} +
                      client))
        return false;
    return RunToEnd(QStringLiteral("mariadb"),
                    QStringList{QStringLiteral("--no-defaults")} + client,
                    QStringLiteral(ROOMPLAYER_FIXTURES "/playback-rooms.sql"));
}
