/*
 * Each picture is a widget that paints a vertical gradient over its current height, so it follows
 * a resize; the two functions at the end only choose the colours.
 */
#include "player/DesignPictures.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

DesignPicture::DesignPicture(QColor top, QColor bottom, QWidget* parent)
    : QWidget(parent)
    , top_(top)
    , bottom_(bottom)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted: nothing behind it is
}

void DesignPicture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, top_);
    gradient.setColorAt(1, bottom_);
    // Only the exposed part is filled, but the gradient spans the full height, so partial repaints
    // match.
    painter.fillRect(event->rect(), gradient);
}

DesignPicture* NewTouchAreaBackground(QWidget* parent)
{
    return new DesignPicture(QColor(0x1b, 0x1f, 0x3a), QColor(0x4a, 0x12, 0x4f), parent);
}

DesignPicture* NewStandbyPicture(QWidget* parent)
{
    return new DesignPicture(QColor(0x05, 0x05, 0x10), QColor(0x2a, 0x08, 0x30), parent);
}
