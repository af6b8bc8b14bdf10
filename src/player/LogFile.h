#pragma once

#include <QString>
#include <QStringList>

// Writes the lines to folder + "Log N.txt", where N is one more than the number of files named
// *.txt in the folder (created when missing). When that name is taken (an earlier log was
// removed), the next free number is used: an earlier log file is never overwritten.
// Lines end in CR LF. Returns the path written; raises a Failure when the file cannot be written.
QString WriteNumberedLogFile(const QString& folder, const QStringList& lines);
