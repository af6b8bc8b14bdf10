#include "roomweb/RoomLinkConnection.h"

#include "roomweb/RoomHost.h"
#include "shared/HostLookup.h"
#include "shared/SystemFailure.h"
#include "wire/SocketIo.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using Clock = RoomLinkConnection::Clock;
using std::chrono::milliseconds;

QString Seconds(milliseconds bound)
{
    return QStringLiteral("%1 s").arg(QString::number(double(bound.count()) / 1000.0, 'g', 3));
}

milliseconds Until(Clock::time_point deadline)
{
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline - Clock::now()));
}

// The failures that mean the room closed a kept connection, idle or surplus, before it read the
// request: the request ran nowhere and may be sent again.
bool ClosedByRoom(int code)
{
    return code == ECONNRESET || code == EPIPE;
}

QStringList NumericAddresses(const addrinfo* first)
{
    QStringList addresses;
    for (const addrinfo* address = first; address; address = address->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(address->ai_addr, address->ai_addrlen, text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            addresses.append(QString::fromLatin1(text));
    }
    return addresses;
}

// A look-up on a thread of its own: whoever holds the last reference frees it, the waiting
// thread or the look-up after the waiter gave up.
struct PendingLookup {
    int doneFd = eventfd(0, EFD_CLOEXEC);
    std::mutex mutex;
    QStringList addresses;
    QString problem;
    ~PendingLookup()
    {
        if (doneFd >= 0)
            close(doneFd);
    }
};

// The numeric addresses of `host` for a stream connection, in the resolver's order, looked up
// within `boundMs`: a name service that does not answer in time is left to finish on a thread of
// its own. Raises a Failure with the resolver's message, or when the bound passes or the stop
// descriptor becomes readable first.
QStringList LookUpWithin(const QString& host, quint16 port, int boundMs, int stopFd)
{
    addrinfo numericOnly = {};
    numericOnly.ai_socktype = SOCK_STREAM;
    numericOnly.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* numeric = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &numericOnly,
                    &numeric) == 0) {
        const QStringList addresses = NumericAddresses(numeric);
        freeaddrinfo(numeric);
        return addresses;
    }

    const auto pending = std::make_shared<PendingLookup>();
    if (pending->doneFd < 0)
        RaiseSystemFailure(errno);
    try {
        std::thread([pending, host, port] {
            QStringList addresses;
            QString problem;
            try {
                const HostAddresses found(host, port, SOCK_STREAM);
                addresses = NumericAddresses(found.First());
            } catch (const std::exception& failure) {
                problem = FailureMessage(failure);
            }
            const std::lock_guard lock(pending->mutex);
            pending->addresses = addresses;
            pending->problem = problem;
            eventfd_write(pending->doneFd, 1);
        }).detach();
    } catch (const std::system_error& failure) {
        throw Failure(QString::fromLocal8Bit(failure.what()));
    }

    pollfd waits[2] = {{pending->doneFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready;
    do
        ready = poll(waits, stopFd >= 0 ? 2 : 1, boundMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        RaiseSystemFailure(errno);
    if (waits[0].revents == 0)
        throw Failure(QStringLiteral("The name look-up took longer than %1")
                          .arg(Seconds(milliseconds(boundMs))));
    const std::lock_guard lock(pending->mutex);
    if (!pending->problem.isEmpty())
        throw Failure(pending->problem);
    if (pending->addresses.isEmpty())
        throw Failure(QStringLiteral("The name has no address"));
    return pending->addresses;
}

} // namespace

RoomLinkConnection::RoomLinkConnection(const QString& keyText, int stopFd)
    : client_(keyText, int(kAnswerBound.count()))
    , stopFd_(stopFd)
{
    client_.SetStopDescriptor(stopFd);
}

void RoomLinkConnection::SetAddress(const QString& host, quint16 port)
{
    if (host == host_ && port == port_)
        return;
    client_.Disconnect();
    host_ = host;
    port_ = port;
}

RoomLinkConnection::Outcome RoomLinkConnection::Exchange(const QString& command,
                                                         Clock::time_point deadline)
{
    bool kept = client_.Connected();
    for (;;) {
        if (!client_.Connected()) {
            const QString problem = Open(deadline);
            if (!problem.isEmpty())
                return {false, {}, problem};
        }
        const milliseconds bound = std::min(kAnswerBound, Until(deadline));
        if (bound.count() <= 0)
            return {false, {}, QStringLiteral("No time left to send the command")};
        try {
            client_.SetResponseDeadline(Clock::now() + bound);
            return {true, client_.Command(command), {}};
        } catch (const ConnectionError& failure) {
            client_.Disconnect();
            if (kept && ClosedByRoom(failure.Code()) && Clock::now() < deadline) {
                kept = false;
                continue;
            }
            if (failure.Code() == ETIMEDOUT)
                return {false, {}, QStringLiteral("No answer within %1").arg(Seconds(bound))};
            return {false, {}, FailureMessage(failure)};
        } catch (const std::exception& failure) { // -1, or an answer that does not decode
            client_.Disconnect();
            return {false, {}, FailureMessage(failure)};
        }
    }
}

QString RoomLinkConnection::Open(Clock::time_point deadline)
{
    if (host_.isEmpty())
        return kNoHostForRoom;
    if (port_ == 0)
        return QStringLiteral("no port for the room");
    const milliseconds bound = std::min(kConnectBound, Until(deadline));
    const Clock::time_point connectBy = Clock::now() + bound;
    const QString timedOut = QStringLiteral("No connection within %1").arg(Seconds(bound));
    if (bound.count() <= 0)
        return timedOut;
    QStringList addresses;
    try {
        addresses = LookUpWithin(host_, port_, int(bound.count()), stopFd_);
    } catch (const std::exception& failure) {
        return FailureMessage(failure);
    }
    QString problem = timedOut;
    for (const QString& address : addresses) {
        const milliseconds left = Until(connectBy);
        if (left.count() <= 0)
            return timedOut;
        try {
            client_.SetConnectTimeout(int(left.count()));
            client_.Connect(address, port_);
            return {};
        } catch (const ConnectionError& failure) {
            problem = failure.Code() == ETIMEDOUT ? timedOut : FailureMessage(failure);
        } catch (const std::exception& failure) {
            problem = FailureMessage(failure);
        }
    }
    return problem;
}
