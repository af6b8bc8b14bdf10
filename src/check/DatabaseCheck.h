#pragma once

class CheckReport;
class Tfmodule;

// Opens both connections with the settings' account and proves every procedure of the system
// callable on its database without running it: the procedure must be listed for the account in
// information_schema.ROUTINES (which lists only the routines an account holds a right on, as the
// EXECUTE the installation grants) with as many parameters as the call text has arguments.
// Running the calls instead would change the venue's data (playlists, codes, play counts).
// Returns whether both connections opened; they stay open for the later checks.
bool CheckDatabases(Tfmodule& module, CheckReport& report);
