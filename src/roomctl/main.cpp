// roomctl: a controller on the command line. Sends each command to a room's command server and
// prints each answer on a line of its own; without commands (or with "-") it reads them from
// standard input, one a line.
//
//   roomctl [--key TEXT | --settings PATH/setting.ini] [--timeout MS] HOST PORT [COMMAND...]
//   roomctl --hardware-service
//   roomctl --help   (every option, an example per common command, the exit statuses)
//
// The second form stands in for the room's local hardware service: it listens on 127.0.0.1 port
// 9876 and prints every text the player sends to the audio processor there, one a line. It serves
// one connection at a time, so each is cut after 4096 bytes or 3 s: the player sends a few bytes
// at once and closes, and nothing else may hold the service.
//
// The key text comes from --key, else from the ROOMCTL_KEY environment variable, else from
// [Security] CommandKey of the given setting.ini, or of the setting.ini of the program folder
// (roomctl's own folder when it holds one, else the working folder when that does), with the
// player's default when there is none; a setting.ini that is named or found but cannot be read
// is a failure. --key is wiped from the process's arguments once read, but it can be seen until
// then: prefer ROOMCTL_KEY or --settings.
#include "data/Tfmodule.h"
#include "platform/IniFile.h"
#include "shared/Failure.h"
#include "wire/ControllerClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "usage: roomctl [--key TEXT | --settings PATH/setting.ini] "
                               "[--timeout MS] HOST PORT [COMMAND... | -]\n"
                               "       roomctl --hardware-service\n"
                               "       roomctl --help\n";

constexpr const char* kHelp =
    "\n"
    "A controller on the command line: sends each COMMAND to the command server of the room at\n"
    "HOST, PORT and prints each answer on a line of its own. Without commands, or with \"-\", it\n"
    "reads them from standard input, one a line. The room's port is the one the database gives\n"
    "it (table koneksi); the player's diagnostic strip shows it as Sys_Port.\n"
    "\n"
    "  --key TEXT        the key text of the room's [Security] CommandKey; visible to other\n"
    "                    users until read: prefer ROOMCTL_KEY or --settings\n"
    "  --settings FILE   take the key text from this setting.ini\n"
    "  --timeout MS      wait at most MS milliseconds for each answer (default 30000)\n"
    "  --hardware-service\n"
    "                    stand in for the room's hardware service: listen on 127.0.0.1 port\n"
    "                    9876 and print every text the player sends the audio processor; a\n"
    "                    connection is cut after 4096 bytes or 3 s (noted on standard error)\n"
    "  --help            print this text\n"
    "\n"
    "Without --key and --settings the key text comes from the ROOMCTL_KEY environment\n"
    "variable, else from the setting.ini beside roomctl, else from the one in the working\n"
    "folder, else the player's default.\n"
    "\n"
    "Examples (room at 192.168.1.21, port 5001):\n"
    "  roomctl --settings /srv/roomplayer/setting.ini 192.168.1.21 5001 GO#\n"
    "                                  activate the room (answer 1#volume;mic;flag)\n"
    "  roomctl 192.168.1.21 5001 GI#   put the room on standby (answer 99#)\n"
    "  roomctl 192.168.1.21 5001 37#123\n"
    "                                  play song 123 at once (answer 4#123)\n"
    "  roomctl 192.168.1.21 5001 2#    stop and show the promo\n"
    "  roomctl 192.168.1.21 5001 38#   ask the playback status (answer 11#song;length;pos;mic)\n"
    "  roomctl 192.168.1.21 5001 27#60 set the volume to 60\n"
    "  roomctl 192.168.1.21 5001 31#40 set the microphone level to 40\n"
    "  roomctl 192.168.1.21 5001 7# 8# vocal guide on, then off\n"
    "  roomctl 192.168.1.21 5001 - < commands.txt\n"
    "                                  send a script of commands, one a line\n"
    "\n"
    "Exit status:\n"
    "  0  every command was answered\n"
    "  1  the settings file could not be read, the room could not be reached, or an answer\n"
    "     did not come (the message says which)\n"
    "  2  the command line is not understood\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
}

// The data module reads setting.ini from its folder, or from roomctl's own folder when none is
// given (installed beside the player, roomctl shares its settings), with the player's defaults.
// The player reads an unreadable file as none; roomctl does not: with the default key in place of
// the room's, every answer would only fail to decode.
QString KeyFromSettings(const QString& settingsPath)
{
    if (!settingsPath.isEmpty()) {
        if (QFileInfo(settingsPath).fileName() != QLatin1String("setting.ini"))
            throw Failure(QStringLiteral("%1: the room's settings file is named setting.ini")
                              .arg(settingsPath));
        if (!QFileInfo(settingsPath).isFile())
            throw Failure(QStringLiteral("%1: no such settings file").arg(settingsPath));
    }
    const Tfmodule module(settingsPath.isEmpty() ? QString()
                                                 : QFileInfo(settingsPath).absolutePath());
    // The file the module read (or found missing), in the folder it chose: raises when the file
    // is there but cannot be read.
    const IniFile readable(module.FullPath + QStringLiteral("setting.ini"));
    return module.CommandKey;
}

// What one connection to the stand-in hardware service may send, and for how long.
constexpr size_t kMaxServiceTextBytes = 4096;
constexpr std::chrono::seconds kServiceReadTime(3);

// The text one connection sends until it closes, cut at kMaxServiceTextBytes or after
// kServiceReadTime; `cut` then says why.
std::string ReadServiceText(int connection, const char*& cut)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + kServiceReadTime;
    std::string text;
    char buffer[512];
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd wait = {connection, POLLIN, 0};
        const int ready = left > 0 ? poll(&wait, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            cut = "it did not close within 3 s";
            return text;
        }
        const size_t wanted = std::min(sizeof buffer, kMaxServiceTextBytes + 1 - text.size());
        const ssize_t got = ready < 0 ? -1 : read(connection, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, size_t(got));
        if (text.size() > kMaxServiceTextBytes) {
            text.resize(kMaxServiceTextBytes);
            cut = "it sent more than 4096 bytes";
            return text;
        }
    }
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
        const char* cut = nullptr;
        const std::string text = ReadServiceText(connection, cut);
        close(connection);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (cut)
            std::fprintf(stderr, "roomctl: a connection was cut: %s\n", cut);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--hardware-service") == 0)
        return HardwareService();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Help();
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
    const bool keyFromEnvironment = !keyGiven && qEnvironmentVariableIsSet("ROOMCTL_KEY");
    if (keyFromEnvironment)
        key = qEnvironmentVariable("ROOMCTL_KEY");
    const QString host = QString::fromLocal8Bit(argv[arg]);
    bool portOk = false;
    const uint port = QString::fromLocal8Bit(argv[arg + 1]).toUInt(&portOk);
    if (!portOk || port == 0 || port > 65535)
        return Usage();
    arg += 2;
    const bool script = arg == argc || (argc - arg == 1 && std::strcmp(argv[arg], "-") == 0);

    try {
        if (!keyGiven && !keyFromEnvironment)
            key = KeyFromSettings(settingsPath);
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
