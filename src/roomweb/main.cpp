// roomweb: the venue's web controller.
//   roomweb [--config FILE]           serves the guests' pages and the cashier's console
//   roomweb --check [--config FILE]   checks the settings, the database, the rooms, the certificate
//   roomweb --hash-password           reads a password on the standard input, prints its hash
//   roomweb --help | --version
#include "check/CheckReport.h"
#include "roomweb/PasswordHash.h"
#include "roomweb/RoomwebCheck.h"
#include "roomweb/RoomwebService.h"
#include "roomweb/WebSettings.h"
#include "shared/Failure.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const kDefaultConfig = "/etc/roomweb/roomweb.ini";

const char* const kHelp =
    "Usage: roomweb [--config FILE]\n"
    "       roomweb --check [--config FILE]\n"
    "       roomweb --hash-password\n"
    "       roomweb --help | --version\n"
    "\n"
    "The venue's web controller: serves the guests' phone page and the cashier's console,\n"
    "reads and writes the venue's database through its procedures, and drives each room's\n"
    "player over its command port.\n"
    "\n"
    "  --config FILE     the settings (default /etc/roomweb/roomweb.ini)\n"
    "  --check           checks the settings, the database and its procedures, each room's\n"
    "                    command port and the certificate; exit status 1 on a problem\n"
    "  --hash-password   reads a password from the standard input (not echoed on a terminal)\n"
    "                    and prints the hash to write in [Cashiers]\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "See roomweb(1) and docs/venue.md.\n";

int HashPasswordFromInput()
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Password: ");
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    const QString password = QString::fromStdString(line);
    if (password.isEmpty()) {
        std::fprintf(stderr, "roomweb: an empty password is no password\n");
        return 2;
    }
    std::printf("%s\n", qPrintable(HashPassword(password)));
    return 0;
}

// SIGTERM and SIGINT end the event loop through a socket pair, so that the service closes its
// rooms' connections and its database threads before it exits.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

void StopOnSignals(QCoreApplication& app)
{
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("roomweb"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROOMWEB_VERSION));
    signal(SIGPIPE, SIG_IGN);

    QString config = QString::fromLatin1(kDefaultConfig);
    bool check = false;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (argument == u"--version") {
            std::printf("roomweb %s\n", ROOMWEB_VERSION);
            return 0;
        }
        if (argument == u"--hash-password")
            return HashPasswordFromInput();
        if (argument == u"--check") {
            check = true;
        } else if (argument == u"--config" && i + 1 < arguments.size()) {
            config = arguments[++i];
        } else if (argument.startsWith(u"--config=")) {
            config = argument.mid(9);
        } else {
            std::fprintf(stderr, "roomweb: unknown argument %s\n%s", qPrintable(argument), kHelp);
            return 2;
        }
    }

    const WebSettings settings = ReadWebSettings(config);
    if (check) {
        CheckReport report;
        return CheckRoomweb(settings, report) ? 0 : 1;
    }
    try {
        StopOnSignals(app);
        RoomwebService service(settings);
        std::fprintf(stderr, "roomweb %s serves on %s port %u\n", ROOMWEB_VERSION,
                     qPrintable(settings.listen), unsigned(service.Port()));
        return app.exec();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "roomweb: %s\n", failure.what());
        return 1;
    }
}
