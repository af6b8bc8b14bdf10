#pragma once

#include <QByteArray>
#include <QString>

// A blocking TCP client that is active for one connection at a time: connect, send, disconnect.
// Connect and Write raise a Failure with the system's message (Connect the resolver's for a name
// that does not resolve); Disconnect never raises. Every wait is bounded by TimeoutMs, so a peer
// that listens but never accepts or never reads costs the caller at most that long.
class HardwareClient {
public:
    HardwareClient() = default;
    ~HardwareClient() { Disconnect(); }
    HardwareClient(const HardwareClient&) = delete;
    HardwareClient& operator=(const HardwareClient&) = delete;

    QString Host; // an IPv4 address or a host name resolved to IPv4
    quint16 Port = 0;
    int TimeoutMs = 1500; // for the connection and for each send

    void Connect();
    // Sends every byte.
    void Write(const QByteArray& bytes);
    // Closes the connection, making the client inactive.
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
