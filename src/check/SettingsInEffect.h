#pragma once

class CheckReport;
class Tfmodule;

// The settings the player runs with, files and defaults together, one line per section; the
// database account, its password and the command key are masked.
void ReportSettingsInEffect(const Tfmodule& module, CheckReport& report);
