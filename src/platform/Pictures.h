#pragma once

#include <QString>

class QLabel;

// Loads a picture file (BMP, JPEG, PNG, GIF) into a label; raises a Failure naming the file when
// it is missing or not a picture. Paths written with "\" (as the installation's data has them)
// are turned into "/" first.
void LoadPicture(QLabel* target, const QString& path);
// The same for an animated picture, which starts playing at once.
void LoadAnimation(QLabel* target, const QString& path);

QString NativePath(QString path);
