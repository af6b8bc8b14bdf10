#pragma once

#include <QImage>
#include <QRect>

// The screen of an X server of the test's own as a guest sees it: its pixels read back from the
// server, whoever drew them (mpv's own window or Qt).

// Starts an X server of its own before the first test (DISPLAY points at it while it runs) and a
// Qt application on it (Qt's xcb platform, as on a room PC), then runs every test.
int RunTestsOnOwnXServer(int argc, char** argv, const char* screen);

// What the screen shows in an area, read on a connection of its own: callable from any thread,
// also while the window thread is busy. Null when it cannot be read.
QImage ScreenArea(QRect area);

// Share of the pixels that differ between two pictures of the same size by more than a little in
// any colour; 0 for pictures of different sizes.
double ChangedShare(const QImage& a, const QImage& b);

// Pixels that are nearly white in `after` and were not in `before` (letters drawn over a
// picture); 0 for pictures of different sizes.
int NewWhitePixels(const QImage& before, const QImage& after);
