#pragma once

#include "check/RoomCheck.h"

class CheckReport;
class Tfmodule;

// The room's song shares: each share's host answering the echo the start-up sends (the same
// probe and time-out), whether its drive folder is mounted now and, when it is not, the command
// line and the rights mounting it takes, and the commands of the start-up on this PC.
void CheckShares(const Tfmodule& module, const QVector<SongShare>& shares, CheckReport& report);
