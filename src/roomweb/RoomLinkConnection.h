#pragma once

#include "wire/ControllerClient.h"

#include <QString>
#include <chrono>

// One room's controller connection as its RoomLink's thread uses it, and only that thread: the
// connection is kept open between exchanges, and each exchange ends by a deadline that the
// caller gives, within the bounds of a room's exchange (connecting 1.5 s with the name look-up,
// the answer 3 s). A kept connection that the room closed is opened again once for the same
// exchange; any other failure closes it, so that a late answer is never read as the next one.
class RoomLinkConnection {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kConnectBound{1500};
    static constexpr std::chrono::milliseconds kAnswerBound{3000};

    struct Outcome {
        bool answered = false;
        QString answer;
        QString problem; // when not answered: "Connection refused", "No answer within 3 s", ...
    };

    // stopFd: an eventfd that, once readable, ends the name look-up, connecting and any wait for
    // an answer.
    RoomLinkConnection(const QString& keyText, int stopFd);

    // A new address closes the connection to the old one. An empty host or port 0: no address.
    void SetAddress(const QString& host, quint16 port);
    Outcome Exchange(const QString& command, Clock::time_point deadline);

private:
    // Empty when connected, else why not.
    QString Open(Clock::time_point deadline);

    ControllerClient client_;
    int stopFd_;
    QString host_;
    quint16 port_ = 0;
};
