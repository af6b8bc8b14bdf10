#pragma once

class CheckReport;
class Tfmodule;

// The link that DSPType picks: the serial device of dsp.ini opened (and closed, nothing sent),
// or the hardware service on this PC accepting a connection (closed, nothing sent).
void CheckAudioProcessor(const Tfmodule& module, CheckReport& report);
