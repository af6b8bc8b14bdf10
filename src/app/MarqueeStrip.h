#pragma once

#include <QWidget>

// An endless progress strip: a row of red bullets running across a white band.
class MarqueeStrip : public QWidget {
public:
    explicit MarqueeStrip(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int offset_ = 0;
};
