// The ICMP probe: its payload, and real echoes, forged replies and unreachable hosts in network
// namespaces of the test's own.
#include "platform/PingHost.h"
#include "shared/Failure.h"

#include <QProcess>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct ProbeOutcome {
    QString result; // "true", "false" or "failure"
    qint64 elapsedMs = -1;
    QString message;
};

// PingHost run by the probe program in a network namespace of its own (see PingProbe.cpp).
ProbeOutcome RunProbe(const QStringList& arguments)
{
    QProcess probe;
    probe.start(QStringLiteral(PING_PROBE), arguments);
    if (!probe.waitForFinished(30000)) {
        ADD_FAILURE() << "ping_probe did not finish: " << probe.errorString().toStdString();
        return {};
    }
    const QString line = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (word == QStringLiteral("failure"))
        return {word, -1, rest};
    if (word != QStringLiteral("true") && word != QStringLiteral("false"))
        ADD_FAILURE() << "ping_probe said: " << line.toStdString()
                      << probe.readAllStandardError().toStdString();
    return {word, rest.toLongLong(), QString()};
}

// A raw ICMP socket that sees every ICMP packet on this machine's loopback.
class IcmpListener {
public:
    IcmpListener()
        : fd_(socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP))
    {
    }
    ~IcmpListener() { close(fd_); }
    bool Open() const { return fd_ >= 0; }

    // The data of every echo request to 127.0.0.1 received so far.
    std::vector<QByteArray> RequestPayloads() const
    {
        std::vector<QByteArray> payloads;
        char buffer[2048];
        ssize_t size;
        while ((size = recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            iphdr ip;
            std::memcpy(&ip, buffer, sizeof ip);
            const ssize_t icmpAt = ip.ihl * 4;
            if (size >= icmpAt + 8 && buffer[icmpAt] == ICMP_ECHO &&
                ip.daddr == htonl(INADDR_LOOPBACK))
                payloads.emplace_back(buffer + icmpAt + 8, size - icmpAt - 8);
        }
        return payloads;
    }

private:
    int fd_;
};

} // namespace

TEST(EchoPayload, IsTheFirst17BytesOfTheLocalTimeInUtf16LittleEndian)
{
    // The date's eight digits, each followed by a zero byte, then the first digit of the hour
    // on the 24-hour clock.
    const struct {
        QDateTime time;
        const char* hex;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9, 45)), "3200300032003400300033003000350031"},
        {QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59, 999)),
         "3200300030003900310032003300310032"},
        {QDateTime(QDate(2031, 1, 2), QTime(0, 0, 0, 1)), "3200300033003100300031003000320030"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EchoPayload(c.time).toHex().toStdString(), c.hex)
            << c.time.toString(Qt::ISODateWithMs).toStdString();
}

TEST(PingHost, LoopbackAnswersAndTheRequestCarriesTheLocalTime)
{
    const IcmpListener listener;
    ASSERT_TRUE(listener.Open()) << "a raw socket needs root";
    const QByteArray before = EchoPayload(QDateTime::currentDateTime());
    EXPECT_TRUE(PingHost(QStringLiteral("127.0.0.1"), 500));
    const QByteArray after = EchoPayload(QDateTime::currentDateTime());

    // Other programs may ping loopback too: ours is the one carrying this moment.
    const std::vector<QByteArray> payloads = listener.RequestPayloads();
    EXPECT_TRUE(std::any_of(payloads.begin(), payloads.end(), [&](const QByteArray& payload) {
        return payload.size() == 17 && (payload == before || payload == after);
    }));
}

// Only an echo reply from the host, to our identifier and sequence number, counts; anything else
// leaves the probe waiting out its time-out. Through a raw socket and through a datagram socket.
TEST(PingHost, OnlyTheHostsOwnReplyCounts)
{
    const struct {
        const char* answer;
        bool answered;
    } cases[] = {
        {"kernel", true},          {"echo", true},
        {"none", false},           {"other-identifier", false},
        {"other-sequence", false}, {"other-source", false},
    };
    const int timeoutMs = 500;
    for (const bool datagram : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(datagram ? "datagram " : "raw ") + c.answer);
            QStringList arguments{QStringLiteral("--answer=") + QLatin1String(c.answer),
                                  QStringLiteral("127.0.0.1"), QString::number(timeoutMs)};
            if (datagram)
                arguments.prepend(QStringLiteral("--datagram"));
            const ProbeOutcome outcome = RunProbe(arguments);
            EXPECT_EQ(outcome.result,
                      c.answered ? QStringLiteral("true") : QStringLiteral("false"));
            if (c.answered)
                EXPECT_LT(outcome.elapsedMs, timeoutMs);
            else
                EXPECT_GE(outcome.elapsedMs, timeoutMs - 20);
            EXPECT_LT(outcome.elapsedMs, timeoutMs + 2000);
        }
    }
}

TEST(PingHost, HostUnreachableAnswerIsFalseAtOnce)
{
    const int timeoutMs = 5000;
    for (const QStringList& extra : {QStringList(), QStringList{QStringLiteral("--datagram")}}) {
        const ProbeOutcome outcome =
            RunProbe(extra + QStringList{QStringLiteral("--answer=unreachable"),
                                         QStringLiteral("127.0.0.1"), QString::number(timeoutMs)});
        EXPECT_EQ(outcome.result, QStringLiteral("false")) << extra.join(' ').toStdString();
        EXPECT_LT(outcome.elapsedMs, timeoutMs / 2) << extra.join(' ').toStdString();
    }
}

// Name look-ups run in the probe's namespace, so that no query leaves the machine.
TEST(PingHost, HostNames)
{
    const ProbeOutcome byName = RunProbe(
        {QStringLiteral("--answer=kernel"), QStringLiteral("localhost"), QStringLiteral("500")});
    EXPECT_EQ(byName.result, QStringLiteral("true"));

    const ProbeOutcome ipv6 = RunProbe({QStringLiteral("::1"), QStringLiteral("500")});
    EXPECT_EQ(ipv6.result, QStringLiteral("failure"));
    EXPECT_EQ(ipv6.message, QStringLiteral("Name doesn't resolve to an IPv4 address"));

    // Without a reachable name server the resolver says "not known" or "try again".
    const ProbeOutcome unknown =
        RunProbe({QStringLiteral("no-such-room-server.invalid"), QStringLiteral("500")});
    EXPECT_EQ(unknown.result, QStringLiteral("failure"));
    const QStringList resolverMessages{QString::fromLocal8Bit(gai_strerror(EAI_NONAME)),
                                       QString::fromLocal8Bit(gai_strerror(EAI_AGAIN)),
                                       QString::fromLocal8Bit(gai_strerror(EAI_NODATA))};
    EXPECT_TRUE(resolverMessages.contains(unknown.message)) << unknown.message.toStdString();
}
