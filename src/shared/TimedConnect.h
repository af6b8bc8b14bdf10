#pragma once

#include <sys/socket.h>

// Connects a new stream socket of the address's family to it, waiting at most timeoutMs for the
// peer to accept (<= 0: without end). Gives the connected descriptor, blocking again, or -1
// with errno set (ETIMEDOUT when the peer did not accept in time).
int ConnectWithin(const sockaddr* address, socklen_t size, int timeoutMs);
