#pragma once

#include <QElapsedTimer>
#include <cstdio>

// A progress line on a terminal: files done of all, files a second, time left. Drawn only when
// the stream is a terminal, so that a file or a pipe gets the results alone.
class ProgressBar {
public:
    ProgressBar(FILE* stream, int total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool Shown() const { return shown_; }
    // Redraws the line with `done` files finished (at most five times a second, and at the end).
    void Update(int done);
    // Removes the line, so that what is printed next starts on a clean line.
    void Clear();

private:
    FILE* stream_;
    int total_;
    bool shown_;
    bool drawn_ = false;
    QElapsedTimer since_;
    qint64 lastDrawMs_ = -1000;
};

// The text of the line: "[####......]  120/1000 files  35.2 files/s  0:25 left".
QByteArray ProgressText(int done, int total, double seconds, int width = 30);
