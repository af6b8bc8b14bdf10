#pragma once

#include <QString>
#include <netdb.h>
#include <netinet/in.h>

// Host names and addresses to socket addresses through the system's resolver. Every look-up
// raises a Failure with the resolver's message when the name does not resolve, or with the
// system's message when the resolver itself failed.

// The addresses of a host and port (0: none) for one socket type, of every family, in the
// resolver's order. Freed with the object.
class HostAddresses {
public:
    HostAddresses(const QString& host, quint16 port, int socketType);
    ~HostAddresses();
    HostAddresses(const HostAddresses&) = delete;
    HostAddresses& operator=(const HostAddresses&) = delete;

    // The first address; each names the next in ai_next, the last none.
    const addrinfo* First() const { return list_; }

private:
    addrinfo* list_ = nullptr;
};

// The host's first IPv4 address with the port. Looked up in every family, so that a name with
// only IPv6 addresses ("Name doesn't resolve to an IPv4 address") is told apart from a name
// that does not exist.
sockaddr_in LookupIPv4(const QString& host, quint16 port = 0);
