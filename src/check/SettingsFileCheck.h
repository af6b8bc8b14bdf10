#pragma once

#include <QString>

class CheckReport;

// The settings files read line by line as the player reads them, reporting with file, line and
// key what the player itself passes over in silence: a file that cannot be read, a line that is
// no setting, an unknown section or key, a repeated one, and an integer value that does not
// convert (the player then takes the default), and a [Linux] PairingUrl that a guest's phone
// cannot open (a problem) or that leaves out the code (a warning). setting.ini is required;
// dsp.ini may be absent.
void CheckSettingsFiles(const QString& programFolder, CheckReport& report);
