#pragma once

class CheckReport;
class Tfmodule;

// The catalogue's session-ending event on the server the player reaches: sessions past their
// booked time end only where it is enabled. A Galera node that received the event by
// replication holds it disabled until it is enabled there, so each node the rooms use is
// checked on its own. Needs the catalogue connection open.
void CheckSessionEvent(Tfmodule& module, CheckReport& report);
