#pragma once

#include "check/RoomCheck.h"

class CheckReport;
class Tfmodule;

// What the start-up needs to map the room's song shares: each share's host answering the echo
// the start-up sends (the same probe and time-out), a drive folder it can mount on, and the
// commands of the start-up on this PC.
void CheckShares(const Tfmodule& module, const QVector<SongShare>& shares, CheckReport& report);
