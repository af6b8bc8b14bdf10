#pragma once

class CheckReport;
class Tfmodule;

// The servers the room PC reaches out to. A setting.ini that names no database server or no
// time server leaves the player on its built-in defaults, an address on the venue's network
// that may be another machine: each such key is reported as not set, with the default the
// player would use. Returns whether the database server is named, so that the check connects
// only to a server someone chose.
bool CheckServerSettings(const Tfmodule& module, CheckReport& report);
