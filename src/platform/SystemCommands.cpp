#include "platform/SystemCommands.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>
#include <unistd.h>

namespace {

// Long enough for a helper to end once it is asked to, short enough for the start-up.
constexpr int kStopGraceMs = 1000;
constexpr qsizetype kMaxErrorLineLength = 300;

SystemCommandStarter& CurrentStarter()
{
    static SystemCommandStarter starter;
    return starter;
}

void PrepareProcess(QProcess& process, const SystemCommand& command)
{
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!command.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
}

void StartDetached(const SystemCommand& command)
{
    QProcess process;
    PrepareProcess(process, command);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

QString FirstLine(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty())
            return text.left(kMaxErrorLineLength);
    }
    return {};
}

QString ErrorLineOf(QProcess& process)
{
    const QString error = FirstLine(process.readAllStandardError());
    return error.isEmpty() ? FirstLine(process.readAllStandardOutput()) : error;
}

// Asks the command's process group to end, then makes it.
void StopGroup(QProcess& process)
{
    const pid_t group = pid_t(process.processId());
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    if (process.waitForFinished(kStopGraceMs))
        return;
    ::kill(-group, SIGKILL);
    process.waitForFinished(kStopGraceMs);
}

QString ShellWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

void StartSystemCommand(const SystemCommand& command)
{
    if (CurrentStarter())
        CurrentStarter()(command);
    else
        StartDetached(command);
}

SystemCommandOutcome RunSystemCommand(const SystemCommand& command, std::chrono::milliseconds bound)
{
    SystemCommandOutcome outcome;
    if (CurrentStarter()) {
        CurrentStarter()(command);
        outcome.end = SystemCommandOutcome::End::Exited;
        outcome.exitStatus = 0;
        return outcome;
    }
    QProcess process;
    PrepareProcess(process, command);
    // A group of its own, so that a time-out also ends what the command started (a helper's
    // sudo and mount.cifs), and a signal to the player's group does not reach it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(int(bound.count()))) {
        outcome.errorLine = process.errorString();
        StopGroup(process);
        return outcome;
    }
    if (!process.waitForFinished(int(bound.count()))) {
        StopGroup(process);
        outcome.end = SystemCommandOutcome::End::TimedOut;
        outcome.errorLine = ErrorLineOf(process);
        return outcome;
    }
    outcome.end = process.exitStatus() == QProcess::NormalExit
                      ? SystemCommandOutcome::End::Exited
                      : SystemCommandOutcome::End::Signalled;
    outcome.exitStatus = process.exitCode();
    outcome.errorLine = ErrorLineOf(process);
    return outcome;
}

QString CommandLineText(const SystemCommand& command, const QStringList& hiddenVariables)
{
    QStringList words;
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        words.append(it.key() + QLatin1Char('=') +
                     (hiddenVariables.contains(it.key()) ? QStringLiteral("********")
                                                         : ShellWord(it.value())));
    words.append(ShellWord(command.program));
    for (const QString& argument : command.arguments)
        words.append(ShellWord(argument));
    return words.join(QLatin1Char(' '));
}

SystemCommandStarter SetSystemCommandStarter(SystemCommandStarter starter)
{
    std::swap(CurrentStarter(), starter);
    return starter;
}
