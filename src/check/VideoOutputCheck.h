#pragma once

class CheckReport;
class Tfmodule;

// How this PC would show the TV's video, and why: the settings [Linux] VideoPath and VideoOutput
// (a value the player does not know is a problem), the display, and the PC's GPU device.
void CheckVideoOutput(const Tfmodule& module, CheckReport& report);
