#include "support/PrivateDisplay.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStartMilliseconds = 10000;
constexpr int kStopMilliseconds = 5000;

// Reads the display number Xvfb writes on `fd` once it is ready: digits and a newline.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMilliseconds);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
            return {};
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1) // the server ended before it was ready
            return {};
        if (c == '\n')
            return number;
        number += c;
    }
}

} // namespace

PrivateDisplay::PrivateDisplay(const std::string& screen)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    // Everything the child needs is made before the fork: after it, only exec.
    const std::string fd = std::to_string(ready[1]);
    // -noreset: without it the server starts over whenever its last client leaves, and a test
    // that connects in that moment is refused.
    std::vector<const char*> argv = {"Xvfb",     "-displayfd", fd.c_str(), "-nolisten",    "tcp",
                                     "-noreset", "-screen",    "0",        screen.c_str(), nullptr};
    server_ = fork();
    if (server_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        fcntl(ready[1], F_SETFD, 0); // the one descriptor Xvfb inherits
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(ready[1]);
    if (server_ > 0) {
        const std::string number = ReadDisplayNumber(ready[0]);
        if (number.empty())
            Stop();
        else
            name_ = ":" + number;
    }
    close(ready[0]);
}

PrivateDisplay::~PrivateDisplay()
{
    Stop();
}

void PrivateDisplay::Stop()
{
    if (server_ <= 0)
        return;
    kill(server_, SIGTERM);
    for (int waited = 0; waited < kStopMilliseconds; waited += 50) {
        if (waitpid(server_, nullptr, WNOHANG) != 0) {
            server_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
}
