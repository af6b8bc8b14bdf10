/*
 * Paints a label's picture scaled and centred, and keeps a child widget as large as its parent
 * through an event filter on that parent.
 */
#include "platform/PictureWidgets.h"

#include <QEvent>
#include <QPainter>

void ProportionalPicture::paintEvent(QPaintEvent* event)
{
    const QPixmap picture = pixmap();
    if (picture.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    // A 400x300 picture in a 1000x600 label becomes 800x600, drawn at x = 100, y = 0.
    const QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, picture);
}

namespace {

class ClientAligner : public QObject {
public:
    // The child must already have a parent. It owns this filter, which therefore dies with it.
    ClientAligner(QWidget* child)
        : QObject(child)
        , child_(child)
    {
        child->parentWidget()->installEventFilter(this);
        child->setGeometry(child->parentWidget()->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == child_->parentWidget())
            child_->setGeometry(child_->parentWidget()->rect());
        // False lets the parent handle its own resize as well.
        return false;
    }

private:
    QWidget* child_;
};

} // namespace

void AlignToClient(QWidget* child)
{
    new ClientAligner(child);
}
