#pragma once

#include <QString>
#include <QStringList>

// The last line of a log saved from a journal (after "*" + time + " =>"): the run ended without
// closing its window (a power cut, a kill, a crash).
inline constexpr const char* kUnclosedRunMessage = "Form Fplayer ended without closing";

// Saves every journal in the log folder that no running player holds (one left by a run that
// ended without closing) as the next numbered log file, oldest run first: the journal's whole
// lines, then one line with kUnclosedRunMessage and the time of the journal's last write. A
// journal without a whole line is only removed. Returns the log files written; raises a Failure
// at the first journal that cannot be saved, which stays for the next start.
QStringList SaveUnclosedJournals(const QString& folder);
