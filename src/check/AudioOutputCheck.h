#pragma once

class CheckReport;
class Tfmodule;

// The sound server's output devices and the one whose master volume VolMaster selects.
void CheckAudioOutput(const Tfmodule& module, CheckReport& report);
