#pragma once

#include <QString>
#include <QWidget>

// The running-text movie of the band over the TV: shows one line of text scrolling from right
// to left. The text to show is its variable "_root.input_runningtext.text"; at the end of each
// pass it raises the command "akhir_running_text" and then shows the variable's text again
// (the handler of the command normally puts the next text there first).
class RunningTextMovie : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* TextVariable = "_root.input_runningtext.text";
    static constexpr const char* PassEnded = "akhir_running_text";

    explicit RunningTextMovie(QWidget* parent = nullptr);

    // The movie file the installation names; this movie needs none, the name is kept.
    QString Movie;

    void SetVariable(const QString& name, const QString& value);
    QString GetVariable(const QString& name) const;

    // One step of the scroll, in pixels (the timer calls it; tests may too).
    void Advance(int pixels);

signals:
    void FSCommand(const QString& command, const QString& args);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int TextWidth() const;

    QString text_;
    int offset_ = 0; // x of the text's left edge
};
