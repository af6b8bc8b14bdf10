#pragma once

#include <QString>
#include <QStringList>

// The last line of a log saved from a journal (after "*" + time + " =>"): the run ended without
// closing its window (a power cut, a kill, a crash).
inline constexpr const char* kUnclosedRunMessage = "Form Fplayer ended without closing";
// The line (after "*" + time + " =>") that a run's close logs before it writes the log file. A
// journal that holds it was kept by a close that could not write the file: the run did close.
inline constexpr const char* kClosingMessage = "Form Fplayer Close";

// Saves every journal in the log folder that no running player holds (one left by a run that
// ended without closing, or a close that could not write its log file) as the next numbered log
// file, oldest run first: the journal's whole lines, then, unless the run closed, one line with
// kUnclosedRunMessage and the time of the journal's last write. A journal without a whole line
// is only removed. Returns the log files written; raises a Failure
// at the first journal that cannot be saved, which stays for the next start.
QStringList SaveUnclosedJournals(const QString& folder);
