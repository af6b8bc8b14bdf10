#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The bytes of one log line as a log file holds it: 8-bit text in the system's code page,
// ended by CR LF, no byte-order mark.
QByteArray LogFileLine(const QString& line);

// Has the open file and its name in the folder on the disk, so that a power cut keeps both.
// Returns 0, or the error number of the failure to sync the file.
int SyncFileAndName(int handle, const QString& folder);
// Has the folder's names (a file made or removed in it) on the disk. Returns 0 or the error.
int SyncFolder(const QString& folder);

// Writes the lines to folder + "Log N.txt", where N is one more than the number of files named
// *.txt in the folder (created when missing). When that name is taken (an earlier log was
// removed), the next free number is used: an earlier log file is never overwritten.
// Lines end in CR LF. The file is on the disk when this returns. Returns the path written;
// raises a Failure when the file cannot be written, and then leaves no file behind.
QString WriteNumberedLogFile(const QString& folder, const QStringList& lines);
// The same with the file's bytes given whole.
QString WriteNumberedLogFile(const QString& folder, const QByteArray& content);
