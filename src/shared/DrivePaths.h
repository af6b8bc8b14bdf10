#pragma once

#include <QString>

// Drive letters of the song shares on Linux: letter L is the folder <drive root>/L.

// The folder of a drive letter, or empty for a text that is not one ASCII letter.
QString DriveFolder(const QString& driveRoot, const QString& drive);

// "L:\dir\file" as the file <drive root>/L/dir/file; empty when the text names no drive letter
// or leads out of the drive's folder.
QString LocalDrivePath(const QString& driveRoot, const QString& windowsPath);
