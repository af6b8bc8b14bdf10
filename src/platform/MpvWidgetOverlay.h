#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

// A widget of the window drawn by mpv into its own video as an OSD overlay: a picture with
// alpha that mpv blends over each frame. A native video window hides whatever the window paints
// under it, and a native window above it cannot let the video show through; blended by mpv,
// the widget's transparent parts show the moving video beneath (the running-text band: its
// words over the picture, nothing painted behind them).
//
// While the widget is visible, what it and its children paint is taken every `kInterval` on
// the window thread and handed to mpv when it changed; hidden, the overlay is taken away. The
// widget itself is kept off the screen (Qt gives a widget stacked above a native sibling a
// native window of its own, which would cover the video with what lay there before), and its
// repaints are turned off: the window would only paint what mpv's window covers.
//
// A widget whose picture moves at every step (the running text) may be named as its moving
// child: a direct child, drawn over its siblings. Only that child is then painted at each step,
// over a kept picture of the rest, which is taken again every `kStillInterval` (a label's new
// text shows within that time).
class MpvWidgetOverlay : public QObject {
public:
    // One mpv command, its arguments ending in null. It must do nothing once mpv has ended.
    using Command = std::function<void(const char** arguments)>;

    static constexpr int kInterval = 30;       // ms; the running text moves in steps this often
    static constexpr int kStillInterval = 250; // ms

    // id: the overlay's number in mpv (0-63), one per widget; videoArea: the widget mpv's
    // window covers, whose top left is the overlay's origin.
    MpvWidgetOverlay(int id, QWidget* widget, QWidget* videoArea, Command command,
                     QWidget* moving = nullptr);

    // The command reaches an mpv that has nothing yet (made anew): the widget is sent again.
    void SendAgain();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Refresh();
    void TakeStill(QSize size, qreal scale);
    void Remove();

    const QByteArray id_;
    QPointer<QWidget> widget_;
    QPointer<QWidget> videoArea_;
    QPointer<QWidget> moving_;
    Command command_;
    QBasicTimer timer_;
    QImage still_;           // the widget without its moving child
    QElapsedTimer stillAge_; // invalid: the still picture must be taken again
    QImage next_;            // the picture being made; kept, so that no step allocates one
    QImage shown_;           // what mpv has now; null when it has nothing
    QPoint shownAt_;
};
