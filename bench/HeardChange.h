#pragma once

#include "support/SoundAnalysis.h"

// When a change of tone is heard in a recording of the output: the first 20 ms after the
// command that holds the new tone from its first sample, and the longest silence around the
// change (a switch that restarts the output is heard as a break).
struct ChangeHeard {
    enum Outcome {
        Heard,
        NeverHeard,    // the new tone never came
        BeforeCommand, // the new tone was there already: the recording cannot time this change
    };
    Outcome outcome = NeverHeard;
    double delayMs = 0; // command to the new tone, when heard
    double gapMs = 0;   // the longest silence from lead seconds before the command on
};

// commandAt: the command's time in the recording, in seconds. The search starts lead seconds
// before it, so that a new tone already playing is told from one that came at once.
ChangeHeard FindChangeHeard(const Sound& sound, double commandAt, double newTone,
                            double lead = 0.5);

const char* OutcomeText(ChangeHeard::Outcome outcome);
