/*
 * Animates the strip: a 40 ms timer moves an offset on by 4 pixels and asks for a repaint, which
 * places the circles from it.
 */
#include "app/MarqueeStrip.h"

#include <QPainter>

MarqueeStrip::MarqueeStrip(QWidget* parent)
    : QWidget(parent)
{
    startTimer(40);
}

void MarqueeStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    const int diameter = height() - 8;
    // At 400 by 20 the diameter is 12 and span 490, so x runs from -90, hidden at the left, to
    // 399.
    const int span = width() + 5 * (diameter + 6);
    for (int bullet = 0; bullet < 5; ++bullet) {
        const int x = (offset_ + bullet * (diameter + 6)) % span - 5 * (diameter + 6);
        painter.drawEllipse(x, 4, diameter, diameter);
    }
}

void MarqueeStrip::timerEvent(QTimerEvent*)
{
    offset_ = (offset_ + 4) % (width() + 5 * height());
    update();
}
