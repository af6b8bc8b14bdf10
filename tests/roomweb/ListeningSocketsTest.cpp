/*
 * Checks ListenOnSharedPort with real loopback sockets: several listening descriptors on one port
 * must each receive connections, and a port held by another server must raise a Failure. The
 * descriptors it returns are the caller's to close.
 */
#include "roomweb/ListeningSockets.h"
#include "shared/Failure.h"

#include <QTcpServer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int ConnectTo(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

} // namespace

TEST(ListeningSockets, ShareOnePortAndEachTakesItsPartOfTheConnections)
{
    // Port 0 lets the system choose a free port; the result reports the one that all three sockets
    // share.
    const ListeningSockets sockets = ListenOnSharedPort(QHostAddress::LocalHost, 0, 3);
    ASSERT_NE(sockets.port, 0);
    ASSERT_EQ(sockets.descriptors.size(), 3u);
    std::vector<int> clients;
    // All clients connect before anything is accepted; the kernel completes the connections into
    // the sockets' queues.
    for (int i = 0; i < 30; ++i)
        clients.push_back(ConnectTo(sockets.port));
    int taken = 0;
    for (const int listening : sockets.descriptors) {
        int here = 0;
        // The loop ends when accept4 fails on an empty queue, which needs non-blocking
        // descriptors; a blocking one would hang here.
        for (int accepted; (accepted = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            close(accepted);
            ++here;
        }
        // spread by the kernel: a socket without any of 30 connections is a socket not shared
        EXPECT_GT(here, 0);
        taken += here;
        close(listening);
    }
    EXPECT_EQ(taken, 30);
    for (const int client : clients)
        close(client);
}

TEST(ListeningSockets, APortThatAnotherServerHoldsIsRefusedNotShared)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    try {
        // The holder did not offer its port for sharing, so the listen must throw.
        ListenOnSharedPort(QHostAddress::LocalHost, other.serverPort(), 2);
        FAIL() << "the port was taken beside its holder";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("Cannot listen on 127.0.0.1 port"),
                  std::string::npos)
            << failure.what();
    }
}
