#pragma once

#include <QBasicTimer>
#include <QImage>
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
    // The scroll: a step of kStepPixels every kStepMilliseconds.
    static constexpr int kStepMilliseconds = 30;
    static constexpr int kStepPixels = 2;
    static constexpr double kPixelsPerSecond = kStepPixels * 1000.0 / kStepMilliseconds;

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
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int TextWidth() const;
    const QImage& Line(qreal scale);
    void Forget();

    QString text_;
    int offset_ = 0;        // x of the text's left edge
    QBasicTimer stepTimer_; // the scroll's timer, running while the movie is shown
    // Laying the text out and drawing its glyphs is the dearest part of a step: both are done
    // once per text, font and height, and each step only places the drawn line.
    mutable int textWidth_ = -1; // the text's width in the font; -1 until measured again
    QImage line_;                // the whole text drawn, white on transparent; null until drawn
};
