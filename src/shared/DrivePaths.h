#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Drive letters of the song shares on Linux: letter L is the folder <drive root>/L.

// The folder of a drive letter, or empty for a text that is not one ASCII letter.
QString DriveFolder(const QString& driveRoot, const QString& drive);

// "L:\dir\file" as the file <drive root>/L/dir/file; empty when the text names no drive letter
// or leads out of the drive's folder.
QString LocalDrivePath(const QString& driveRoot, const QString& windowsPath);

// The file a room plays for a song's path: drive letter + ":\" + path tried on each drive in
// order, the first that is a file (not a folder). `tried`, when given, is left at the last
// drive's text tried.
std::optional<QString> SongFileOnDrives(const QString& driveRoot, const QStringList& drives,
                                        const QString& path, QString* tried = nullptr);
