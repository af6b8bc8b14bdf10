#pragma once

#include <QFile>
#include <QString>

// The console's actions, one line each, with the time, the account, the room and what came of
// it, appended to a file (or written to the standard error stream, where the service manager's
// journal keeps it). Texts a cashier typed are written with PeerText, so no action can write a
// line of its own; no password or token ever reaches it.
class ActionLog {
public:
    // An empty path: the standard error stream. Raises a Failure when the file cannot be opened.
    explicit ActionLog(const QString& path);

    // "2027-01-04 21:05:17 kasir1 room 41 "ROOM 41": open for "Budi" 60 min: done; the room
    // answered "1#50;35;0""
    void Write(const QString& account, int roomId, const QString& roomName, const QString& action,
               const QString& outcome);
    // A line of its own about the console (log-ins), without a room.
    void Note(const QString& text);

private:
    void Append(const QString& line);

    QFile file_;
};
