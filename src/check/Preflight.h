#pragma once

#include <QString>

// The preflight check of a room PC: prints, one line each, every thing the player needs and
// whether it is there, without starting the window and without changing any data. The program
// folder is the one the player would use unless one is given. True when every line is OK.
bool RunPreflightCheck(const QString& programFolder);
