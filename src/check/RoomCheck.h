#pragma once

#include <QString>
#include <QVector>

class CheckReport;
class Tfmodule;

// A song share of the room, without its password.
struct SongShare {
    QString drive;
    QString host;
    QString share;
    QString user;
};

// Looks this PC's room up as the start-up does, with the same read-only calls: the room by the
// computer name, its registration and its song shares. Returns the shares (none when a step
// found a problem).
QVector<SongShare> CheckRoom(Tfmodule& module, CheckReport& report);
