#pragma once

class CheckReport;
class Tfmodule;

// Who may drive the room through its command server: [CommandServer] AllowFrom. An empty list
// lets any device on the venue's network in and is warned about; each entry that is neither an
// address nor a network is a problem, as it lets no one in, and so is a list that names no one.
void CheckCommandServerAccess(const Tfmodule& module, CheckReport& report);
