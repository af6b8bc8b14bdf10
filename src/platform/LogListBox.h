#pragma once

#include <QListWidget>

// A list box of log lines for the diagnostic strip. Every row has the same height, so adding a
// line never measures the rows already there, and the box keeps only its newest MaxLines lines,
// so a line added after a night of requests costs what it cost in the first minute. The whole
// record stays in the activity log; the box is a window on its newest end.
class LogListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxLines = 1000;

    explicit LogListBox(QWidget* parent = nullptr, int maxLines = kDefaultMaxLines);

    int MaxLines() const { return maxLines_; }

    // Adds a new last line; the oldest (first) lines go beyond MaxLines.
    void AppendLine(const QString& line);
    // Adds a new first line; the oldest (last) lines go beyond MaxLines.
    void PrependLine(const QString& line);
    // Replaces every line by these, in order; the first MaxLines of them are kept.
    void ReplaceLines(const QStringList& lines);

private:
    int maxLines_;
};
