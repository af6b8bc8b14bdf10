// roomctl: a controller on the command line. Sends each command to a room's command server and
// prints each answer on a line of its own; without commands (or with "-") it reads them from
// standard input, one a line.
//
//   roomctl [--key TEXT | --settings PATH/setting.ini] [--timeout MS] HOST PORT [COMMAND...]
//
// The key text comes from --key, else from the ROOMCTL_KEY environment variable, else from
// [Security] CommandKey of the given setting.ini, or of the setting.ini beside roomctl, with the
// player's default when there is none. --key is wiped from the process's arguments once read, but
// it can be seen until then: prefer ROOMCTL_KEY or --settings.
#include "data/Tfmodule.h"
#include "remote/ControllerClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: roomctl [--key TEXT | --settings PATH/setting.ini] [--timeout MS] "
                         "HOST PORT [COMMAND... | -]\n");
    return 2;
}

// The data module reads setting.ini from its folder, or from roomctl's own folder when none is
// given (installed beside the player, roomctl shares its settings), with the player's defaults.
QString KeyFromSettings(const QString& settingsPath)
{
    const Tfmodule module(settingsPath.isEmpty() ? QString()
                                                 : QFileInfo(settingsPath).absolutePath());
    return module.CommandKey;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QString key;
    bool keyGiven = false;
    QString settingsPath;
    int timeoutMs = 30000;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        const std::string option = argv[arg];
        if (option == "--")
            break;
        if (arg + 1 >= argc)
            return Usage();
        if (option == "--key") {
            key = QString::fromLocal8Bit(argv[++arg]);
            keyGiven = true;
            std::memset(argv[arg], 'x', std::strlen(argv[arg]));
        } else if (option == "--settings") {
            settingsPath = QString::fromLocal8Bit(argv[++arg]);
        } else if (option == "--timeout") {
            timeoutMs = std::atoi(argv[++arg]);
        } else {
            return Usage();
        }
    }
    if (arg < argc && std::strcmp(argv[arg], "--") == 0)
        ++arg;
    if (argc - arg < 2 || (keyGiven && !settingsPath.isEmpty()))
        return Usage();
    if (!keyGiven && qEnvironmentVariableIsSet("ROOMCTL_KEY"))
        key = qEnvironmentVariable("ROOMCTL_KEY");
    else if (!keyGiven)
        key = KeyFromSettings(settingsPath);
    const QString host = QString::fromLocal8Bit(argv[arg]);
    bool portOk = false;
    const uint port = QString::fromLocal8Bit(argv[arg + 1]).toUInt(&portOk);
    if (!portOk || port == 0 || port > 65535)
        return Usage();
    arg += 2;
    const bool script = arg == argc || (argc - arg == 1 && std::strcmp(argv[arg], "-") == 0);

    try {
        ControllerClient client(key, timeoutMs);
        client.Connect(host, quint16(port));
        auto send = [&](const QString& command) {
            std::printf("%s\n", client.Command(command).toLocal8Bit().constData());
            std::fflush(stdout);
        };
        if (script) {
            for (std::string line; std::getline(std::cin, line);) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty())
                    send(QString::fromLocal8Bit(line));
            }
        } else {
            for (; arg < argc; ++arg)
                send(QString::fromLocal8Bit(argv[arg]));
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "roomctl: %s\n", failure.what());
        return 1;
    }
    return 0;
}
