#pragma once

#include "roomweb/WebSettings.h"

class CheckReport;

// `roomweb --check`: the settings, the venue's database and the procedures roomweb calls, each
// room's command port, and the certificate, one line each in the manner of the room player's
// check. Returns whether nothing is a problem.
bool CheckRoomweb(const WebSettings& settings, CheckReport& report);
