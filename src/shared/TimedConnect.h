#pragma once

#include <sys/socket.h>

// Connects a new stream socket of the address's family to it, waiting at most timeoutMs for the
// peer to accept (<= 0: without end). Gives the connected descriptor, blocking again, or -1
// with errno set (ETIMEDOUT when the peer did not accept in time). A stop descriptor (an
// eventfd, -1: none) that becomes readable ends the wait too, with ECANCELED.
int ConnectWithin(const sockaddr* address, socklen_t size, int timeoutMs, int stopFd = -1);
