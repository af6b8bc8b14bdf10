/*
 * Passes each command to the installed starter, or to StartDetached while none is set. The starter
 * is one value for the whole process, kept without a lock.
 */
#include "platform/SystemCommands.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

SystemCommandStarter& CurrentStarter()
{
    static SystemCommandStarter starter;
    return starter;
}

void StartDetached(const SystemCommand& command)
{
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    // The null device keeps the command off this program's own input and output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!command.environment.isEmpty()) {
        // Starts from the inherited environment, since a set one replaces it whole; a variable of
        // the same name is overridden.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
    process.startDetached();
}

} // namespace

void StartSystemCommand(const SystemCommand& command)
{
    if (CurrentStarter())
        CurrentStarter()(command);
    else
        StartDetached(command);
}

SystemCommandStarter SetSystemCommandStarter(SystemCommandStarter starter)
{
    // After the swap the parameter holds the previous starter, which a caller can pass back to
    // restore it.
    std::swap(CurrentStarter(), starter);
    return starter;
}
