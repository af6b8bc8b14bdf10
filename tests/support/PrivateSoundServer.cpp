/*
 * Runs a PulseAudio server from a start-up script that the constructor writes into a temporary
 * folder. The constructor starts nothing; Start launches the server and waits for an answer.
 * Script and socket path outlast Kill, so another Start brings the same sinks back at the same
 * address. MakeTheProgramsServer redirects PULSE_SERVER, and the destructor puts the earlier value
 * back before ending the server.
 */
#include "support/PrivateSoundServer.h"

#include "support/ServerProcess.h"
#include "support/TestPlayer.h"

#include <QFile>
#include <gtest/gtest.h>

PrivateSoundServer::PrivateSoundServer(const QStringList& sinks, const QString& defaultSink)
{
    QByteArray config = "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                        folder_.filePath(QStringLiteral("native")).toUtf8() + '\n';
    for (const QString& sink : sinks)
        config += "load-module module-null-sink sink_name=" + sink.toUtf8() + '\n';
    // Comes after the sinks because the script runs line by line and the default has to exist by
    // then.
    if (!defaultSink.isEmpty())
        config += "set-default-sink " + defaultSink.toUtf8() + '\n';
    // Closed, and so flushed, when the constructor returns, before Start can have the server read
    // it.
    QFile file(folder_.filePath(QStringLiteral("server.pa")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        ADD_FAILURE() << "cannot write the sound server's configuration";

    // Its home and runtime folder are its own, so it reads nothing of the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder_.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
    server_.setProcessEnvironment(environment);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTestProgram(server_);
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (replacedServer_)
        qputenv("PULSE_SERVER", previousServer_);
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(10000))
            Kill();
    }
}

bool PrivateSoundServer::Start()
{
    // -n skips the default script so that only the one given with -F runs. Staying in the
    // foreground keeps the server this QProcess's own child, within reach of terminate() and
    // kill(), and an idle time of -1 stops it from leaving when it has no clients.
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--log-level=error"), QStringLiteral("-F"),
                   folder_.filePath(QStringLiteral("server.pa"))});
    if (!server_.waitForStarted(10000))
        return false;
    // A started process may not have its socket yet, so pactl asks until it succeeds. The address
    // is passed with -s, so the answer does not depend on PULSE_SERVER.
    return WaitUntil(
        [&] {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"),
                        {QStringLiteral("-s"), Address(), QStringLiteral("info")});
            return pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit &&
                   pactl.exitCode() == 0;
        },
        10000);
}

void PrivateSoundServer::Kill()
{
    server_.kill();
    // QProcess refuses to start while its last process still counts as running, so a restart needs
    // this wait.
    server_.waitForFinished(10000);
}

QString PrivateSoundServer::Address() const
{
    return QStringLiteral("unix:") + folder_.filePath(QStringLiteral("native"));
}

void PrivateSoundServer::MakeTheProgramsServer()
{
    // Only the first call saves the value; a second would save this server's own address as the
    // one to restore.
    if (!replacedServer_)
        previousServer_ = qgetenv("PULSE_SERVER");
    replacedServer_ = true;
    qputenv("PULSE_SERVER", Address().toUtf8());
}
