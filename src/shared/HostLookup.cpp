/*
 * Resolves a host through getaddrinfo and holds the resulting list for as long as the object
 * lives; the IPv4 look-up walks that list and copies out one entry.
 */
#include "shared/HostLookup.h"

#include "shared/Failure.h"
#include "shared/SystemFailure.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>

HostAddresses::HostAddresses(const QString& host, quint16 port, int socketType)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_flags = AI_NUMERICSERV;
    const int rc = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(),
                               &hints, &list_);
    // For EAI_SYSTEM the actual reason is in errno, while gai_strerror has only a general text for
    // it.
    if (rc == EAI_SYSTEM)
        RaiseSystemFailure(errno);
    if (rc != 0)
        throw Failure(QString::fromLocal8Bit(gai_strerror(rc)));
}

HostAddresses::~HostAddresses()
{
    if (list_)
        freeaddrinfo(list_);
}

sockaddr_in LookupIPv4(const QString& host, quint16 port)
{
    const HostAddresses addresses(host, port, SOCK_STREAM);
    for (const addrinfo* address = addresses.First(); address; address = address->ai_next) {
        if (address->ai_family != AF_INET)
            continue;
        sockaddr_in ipv4;
        // The copy is what lets the result outlive the list, which is freed when this function
        // returns.
        std::memcpy(&ipv4, address->ai_addr, sizeof ipv4);
        return ipv4;
    }
    throw Failure(QStringLiteral("Name doesn't resolve to an IPv4 address"));
}
