#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// One started system command: a program, its arguments, and environment variables added for it
// alone (how secrets reach a command without showing in its argument list).
struct SystemCommand {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
};

// Starts a command without a shell and without waiting for it; its outcome is not looked at.
// Every command the start-up sequence runs on the machine goes through here, so that tests can
// put a recorder in its place.
void StartSystemCommand(const SystemCommand& command);

using SystemCommandStarter = std::function<void(const SystemCommand&)>;
// Replaces the starter; an empty one restores the real one. Returns the previous starter.
SystemCommandStarter SetSystemCommandStarter(SystemCommandStarter starter);
