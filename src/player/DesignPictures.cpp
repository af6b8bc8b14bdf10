#include "player/DesignPictures.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

QPixmap Gradient(QColor top, QColor bottom)
{
    QPixmap picture(1280, 768);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, 768);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

} // namespace

QPixmap TouchAreaBackground()
{
    return Gradient(QColor(0x1b, 0x1f, 0x3a), QColor(0x4a, 0x12, 0x4f));
}

QPixmap StandbyPicture()
{
    return Gradient(QColor(0x05, 0x05, 0x10), QColor(0x2a, 0x08, 0x30));
}
