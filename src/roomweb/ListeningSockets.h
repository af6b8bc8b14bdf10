#pragma once

#include <QHostAddress>
#include <vector>

// `count` listening TCP sockets on one address and port, with SO_REUSEPORT, so that the kernel
// spreads the connections evenly over them (one a thread that accepts). The port is first
// taken alone, without the option, so that a port that another program (another roomweb
// included) holds is refused, not shared. Port 0 takes a free one. Raises a Failure when the
// address or port cannot be taken; the caller owns the descriptors.
struct ListeningSockets {
    quint16 port = 0;
    std::vector<int> descriptors;
};

ListeningSockets ListenOnSharedPort(const QHostAddress& address, quint16 port, int count);
