#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// One started system command: a program, its arguments, and environment variables added for it
// alone (how secrets reach a command without showing in its argument list).
struct SystemCommand {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
};

// Starts a command without a shell and without waiting for it; its outcome is not looked at.
// Every command the start-up sequence runs on the machine goes through here or through
// RunSystemCommand, so that tests can put a recorder in their place.
void StartSystemCommand(const SystemCommand& command);

// How a command that was waited for ended.
struct SystemCommandOutcome {
    enum class End {
        Exited,     // by itself, with exitStatus
        Signalled,  // by signal exitStatus
        TimedOut,   // still running at the bound: it was stopped
        NotStarted, // the program could not be started; errorLine says why
    };
    End end = End::NotStarted;
    int exitStatus = -1;
    // The first line the command wrote to its standard error (its standard output when the
    // error output is empty), trimmed; empty when it wrote nothing.
    QString errorLine;

    bool Succeeded() const { return end == End::Exited && exitStatus == 0; }
};

// Runs a command without a shell and waits for it, at most `bound`; a command still running
// then is stopped with its whole process group (a helper and what it started). A recorder put
// in place by SetSystemCommandStarter receives the command instead, which counts as a success.
SystemCommandOutcome RunSystemCommand(const SystemCommand& command,
                                      std::chrono::milliseconds bound);

// One word as a shell reads it back unchanged: as it is when it holds only characters that no
// shell treats specially, else in single quotes.
QString ShellWord(const QString& word);

// The command as one line that a shell would run the same way: the environment variables
// first, then the program and its arguments, each quoted where a shell needs it. The values of
// `hiddenVariables` are shown as ******** (a password that is passed out of sight).
QString CommandLineText(const SystemCommand& command, const QStringList& hiddenVariables = {});

using SystemCommandStarter = std::function<void(const SystemCommand&)>;
// Replaces the starter; an empty one restores the real one. Returns the previous starter.
SystemCommandStarter SetSystemCommandStarter(SystemCommandStarter starter);
