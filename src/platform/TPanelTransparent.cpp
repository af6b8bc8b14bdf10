/*
 * Turns off the background fills, and the empty paintEvent keeps QFrame from drawing a frame.
 */
#include "platform/TPanelTransparent.h"

TPanelTransparent::TPanelTransparent(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TPanelTransparent::paintEvent(QPaintEvent*) {}
