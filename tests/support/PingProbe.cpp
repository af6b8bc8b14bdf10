// Runs PingHost once inside a network namespace of its own, where only loopback exists, and
// prints "true <ms>", "false <ms>" or "failure <message>" (a broken set-up prints "setup ...").
// Needs root. Nothing it sends can leave the namespace, name look-ups included.
//
// usage: ping_probe [--datagram] [--answer=KIND] HOST TIMEOUT_MS
//   --datagram  admits the process's group to ICMP datagram sockets (otherwise only raw ones)
//   KIND        who answers an echo request in the namespace:
//     kernel            the kernel, as usual
//     none              nobody (the default)
//     echo              a forged echo reply, correct in every field
//     other-identifier  an echo reply with another identifier
//     other-sequence    an echo reply with another sequence number
//     other-source      a correct echo reply, but from 127.0.0.2
//     unreachable       "host unreachable" from 127.0.0.2, quoting the request
#include "platform/PingHost.h"

#include <QElapsedTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void SetupFailed(const char* step)
{
    std::printf("setup %s: %s\n", step, std::strerror(errno));
    std::exit(2);
}

void WriteSetting(const char* path, const char* value)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, value, std::strlen(value)) < 0)
        SetupFailed(path);
    close(fd);
}

void BringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request = {};
    std::strcpy(request.ifr_name, "lo");
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        SetupFailed("lo flags");
    request.ifr_flags |= IFF_UP;
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        SetupFailed("lo up");
    close(fd);
}

std::uint16_t Checksum(const unsigned char* data, size_t size)
{
    std::uint32_t sum = 0;
    for (size_t i = 0; i < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | (i + 1 < size ? data[i + 1] : 0));
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

void SetChecksum(std::string& message)
{
    message[2] = message[3] = 0;
    const std::uint16_t sum =
        Checksum(reinterpret_cast<const unsigned char*>(message.data()), message.size());
    message[2] = static_cast<char>(sum >> 8);
    message[3] = static_cast<char>(sum & 0xFF);
}

// The forged answer to a captured request (IP header included), or "" for none.
std::string Answer(const std::string& kind, const std::string& packet)
{
    const size_t headerSize = (static_cast<unsigned char>(packet[0]) & 0x0F) * 4;
    std::string echo = packet.substr(headerSize);
    if (kind == "unreachable") {
        std::string message("\x03\x01\0\0\0\0\0\0", 8); // host unreachable, unused word
        message += packet.substr(0, headerSize + 8);
        SetChecksum(message);
        return message;
    }
    echo[0] = ICMP_ECHOREPLY;
    if (kind == "other-identifier")
        echo[4] = static_cast<char>(~echo[4]);
    if (kind == "other-sequence")
        echo[7] = static_cast<char>(echo[7] + 1);
    SetChecksum(echo);
    return echo;
}

// Answers the first echo request seen on loopback as `kind` says.
class Forger {
public:
    explicit Forger(std::string kind)
        : kind_(std::move(kind))
    {
        listener_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        sender_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (listener_ < 0 || sender_ < 0)
            SetupFailed("forger sockets");
        if (kind_ == "other-source" || kind_ == "unreachable") {
            sockaddr_in other = {};
            other.sin_family = AF_INET;
            other.sin_addr.s_addr = htonl(0x7F000002);
            if (bind(sender_, reinterpret_cast<sockaddr*>(&other), sizeof other) != 0)
                SetupFailed("forger source");
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~Forger()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
        close(sender_);
    }

private:
    void Run()
    {
        char buffer[1024];
        while (!stop_) {
            pollfd waiting = {listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            sockaddr_in from = {};
            socklen_t fromSize = sizeof from;
            const ssize_t size = recvfrom(listener_, buffer, sizeof buffer, 0,
                                          reinterpret_cast<sockaddr*>(&from), &fromSize);
            const size_t headerSize = (static_cast<unsigned char>(buffer[0]) & 0x0F) * 4;
            if (size < static_cast<ssize_t>(headerSize + 8) || buffer[headerSize] != ICMP_ECHO)
                continue;
            const std::string answer = Answer(kind_, std::string(buffer, size));
            sendto(sender_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                   fromSize);
            return;
        }
    }

    std::string kind_;
    int listener_ = -1;
    int sender_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv)
{
    bool datagram = false;
    std::string kind = "none";
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--datagram") == 0)
            datagram = true;
        else if (std::strncmp(argv[arg], "--answer=", 9) == 0)
            kind = argv[arg] + 9;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: ping_probe [--datagram] [--answer=KIND] HOST TIMEOUT_MS\n");
        return 2;
    }

    // Everything after this line happens in the new namespace only.
    if (unshare(CLONE_NEWNET) != 0)
        SetupFailed("unshare");
    BringLoopbackUp();
    WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", kind == "kernel" ? "0" : "1");
    WriteSetting("/proc/sys/net/ipv4/ping_group_range", datagram ? "0 2147483647" : "1 0");

    std::unique_ptr<Forger> forger;
    if (kind != "kernel" && kind != "none")
        forger = std::make_unique<Forger>(kind);

    QElapsedTimer clock;
    clock.start();
    try {
        const bool answered = PingHost(QString::fromLocal8Bit(argv[arg]), std::atoi(argv[arg + 1]));
        std::printf("%s %lld\n", answered ? "true" : "false", clock.elapsed());
    } catch (const std::exception& failure) {
        std::printf("failure %s\n", failure.what());
    }
    return 0;
}
