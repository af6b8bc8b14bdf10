#pragma once

#include <QString>

// What the command line asks of roomplayer:
//   roomplayer                        the room player (the window)
//   roomplayer --check [--folder DIR] the preflight check of the program folder, no window
//   roomplayer --version | --help
struct ProgramOptions {
    enum class Mode { Player, Check, Version, Help, Wrong };
    Mode mode = Mode::Player;
    QString folder; // --folder DIR; empty: the program folder the player would use
    QString error;  // what is wrong with the command line (Mode::Wrong)
};

// Exit statuses of roomplayer, as its help text lists them.
namespace ExitStatus {
constexpr int Ok = 0;           // the player ended normally; every check passed
constexpr int CheckFailed = 1;  // --check found at least one problem
constexpr int WrongOptions = 2; // the command line is not understood
} // namespace ExitStatus

ProgramOptions ParseProgramOptions(int argc, const char* const argv[]);

// The text --help prints.
QString ProgramHelpText();
