// roomctl: a controller on the command line. Sends each command to a room's command server and
// prints each answer on a line of its own; without commands (or with "-") it reads them from
// standard input, one a line.
//
//   roomctl [--key TEXT | --settings PATH/setting.ini] [--timeout MS] HOST PORT [COMMAND...]
//   roomctl --hardware-service
//
// The second form stands in for the room's local hardware service: it listens on 127.0.0.1 port
// 9876 and prints every text the player sends to the audio processor there, one a line.
//
// The key text comes from --key, else from the ROOMCTL_KEY environment variable, else from
// [Security] CommandKey of the given setting.ini, or of the setting.ini beside roomctl, with the
// player's default when there is none. --key is wiped from the process's arguments once read, but
// it can be seen until then: prefer ROOMCTL_KEY or --settings.
#include "data/Tfmodule.h"
#include "wire/ControllerClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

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

// Prints what reaches the hardware service's port until the process is stopped.
int HardwareService()
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9876);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        std::perror("roomctl: 127.0.0.1:9876");
        return 1;
    }
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        close(connection);
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--hardware-service") == 0)
        return HardwareService();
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
