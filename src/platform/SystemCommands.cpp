#include "platform/SystemCommands.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Long enough for a helper to end once it is asked to, short enough for the start-up.
constexpr int kStopGraceMs = 1000;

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
            return text;
    }
    return {};
}

// One of a waited-for command's outputs: enough for its first lines, the rest is read and
// dropped so that the command never blocks on a full pipe.
struct OutputPipe {
    static constexpr qsizetype kMaxKept = 64 * 1024;
    int descriptor = -1;
    QByteArray kept;

    // Reads what is there now; closes the pipe at its end.
    void ReadAvailable()
    {
        char buffer[4096];
        while (descriptor >= 0) {
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got > 0) {
                kept.append(buffer, std::min<qsizetype>(got, kMaxKept - kept.size()));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                if (got == 0 || errno != EAGAIN)
                    Close();
                return;
            }
        }
    }
    void Close()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }
};

// Everything the child needs, made before the fork: after it, the child may only make calls
// that are safe in a forked copy of a process with threads.
struct PreparedCommand {
    QByteArray path;
    std::vector<QByteArray> argumentTexts;
    std::vector<QByteArray> environmentTexts;
    std::vector<char*> arguments;
    std::vector<char*> environment;
};

PreparedCommand Prepare(const SystemCommand& command, const QString& path)
{
    PreparedCommand prepared;
    prepared.path = QFile::encodeName(path);
    prepared.argumentTexts.push_back(QFile::encodeName(command.program));
    for (const QString& argument : command.arguments)
        prepared.argumentTexts.push_back(argument.toLocal8Bit());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    for (const QString& variable : environment.toStringList())
        prepared.environmentTexts.push_back(variable.toLocal8Bit());
    for (QByteArray& text : prepared.argumentTexts)
        prepared.arguments.push_back(text.data());
    prepared.arguments.push_back(nullptr);
    for (QByteArray& text : prepared.environmentTexts)
        prepared.environment.push_back(text.data());
    prepared.environment.push_back(nullptr);
    return prepared;
}

// The child's side: a process group of its own (so that a time-out also ends what the command
// started, a helper's sudo and mount.cifs, and a signal to the player's group does not reach
// it), no input, its output into the pipes; an exec that fails reports its errno.
[[noreturn]] void RunChild(const PreparedCommand& prepared, int output, int error, int execReport)
{
    ::setpgid(0, 0);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0)
        ::dup2(nothing, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(error, STDERR_FILENO);
    ::execve(prepared.path.constData(), prepared.arguments.data(), prepared.environment.data());
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = ::write(execReport, &failure, sizeof failure);
    ::_exit(127);
}

// Waits up to `ms` for the child to end; true when it was reaped.
bool Reap(pid_t child, int& status, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return true;
        if (clock.elapsed() >= ms)
            return false;
        ::usleep(10000);
    }
}

// Plain fork and exec rather than QProcess, whose vfork-style start the thread sanitizer
// cannot follow in a process with threads.
SystemCommandOutcome RunAndWait(const SystemCommand& command, std::chrono::milliseconds bound)
{
    SystemCommandOutcome outcome;
    const QString path = command.program.contains(QLatin1Char('/'))
                             ? command.program
                             : QStandardPaths::findExecutable(command.program);
    if (path.isEmpty()) {
        outcome.errorLine = QString::fromLocal8Bit(std::strerror(ENOENT));
        return outcome;
    }
    const PreparedCommand prepared = Prepare(command, path);
    int output[2] = {-1, -1}, error[2] = {-1, -1}, execReport[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0 ||
        ::pipe2(execReport, O_CLOEXEC) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        for (int end : {output[0], output[1], error[0], error[1], execReport[0], execReport[1]})
            if (end >= 0)
                ::close(end);
        return {SystemCommandOutcome::End::NotStarted, -1, reason};
    }
    const pid_t child = ::fork();
    if (child == 0)
        RunChild(prepared, output[1], error[1], execReport[1]);
    const int forkError = errno;
    for (int end : {output[1], error[1], execReport[1]})
        ::close(end);
    if (child < 0) {
        for (int end : {output[0], error[0], execReport[0]})
            ::close(end);
        return {SystemCommandOutcome::End::NotStarted, -1,
                QString::fromLocal8Bit(std::strerror(forkError))};
    }
    int execFailure = 0;
    ssize_t reported;
    do
        reported = ::read(execReport[0], &execFailure, sizeof execFailure);
    while (reported < 0 && errno == EINTR);
    ::close(execReport[0]);
    int status = 0;
    if (reported == sizeof execFailure) {
        Reap(child, status, kStopGraceMs);
        ::close(output[0]);
        ::close(error[0]);
        return {SystemCommandOutcome::End::NotStarted, -1,
                QString::fromLocal8Bit(std::strerror(execFailure))};
    }

    // Reads the output while the command runs; a child it started may keep the pipes open
    // after the command has ended, so the end of the command, not of its output, ends the wait.
    OutputPipe pipes[2] = {{output[0], {}}, {error[0], {}}};
    for (const OutputPipe& pipe : pipes)
        ::fcntl(pipe.descriptor, F_SETFL, ::fcntl(pipe.descriptor, F_GETFL) | O_NONBLOCK);
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    while (!ended && clock.elapsed() < bound.count()) {
        pollfd waiting[2];
        nfds_t count = 0;
        for (const OutputPipe& pipe : pipes)
            if (pipe.descriptor >= 0)
                waiting[count++] = {pipe.descriptor, POLLIN, 0};
        ::poll(waiting, count, 20);
        for (OutputPipe& pipe : pipes)
            pipe.ReadAvailable();
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
        ::kill(-child, SIGTERM);
        if (!Reap(child, status, kStopGraceMs)) {
            ::kill(-child, SIGKILL);
            Reap(child, status, kStopGraceMs);
        }
        outcome.end = SystemCommandOutcome::End::TimedOut;
    } else if (WIFSIGNALED(status)) {
        outcome.end = SystemCommandOutcome::End::Signalled;
        outcome.exitStatus = WTERMSIG(status);
    } else {
        outcome.end = SystemCommandOutcome::End::Exited;
        outcome.exitStatus = WEXITSTATUS(status);
    }
    for (OutputPipe& pipe : pipes) {
        pipe.ReadAvailable();
        pipe.Close();
    }
    const QString errorLine = FirstLine(pipes[1].kept);
    outcome.errorLine = errorLine.isEmpty() ? FirstLine(pipes[0].kept) : errorLine;
    return outcome;
}

} // namespace

QString ShellWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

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
    return RunAndWait(command, bound);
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
    // After the swap the parameter holds the previous starter, which a caller can pass back to
    // restore it.
    std::swap(CurrentStarter(), starter);
    return starter;
}
