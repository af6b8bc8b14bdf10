#include "platform/MpvWidgetOverlay.h"

#include <QEvent>
#include <QTimerEvent>
#include <cstring>
#include <utility>

namespace {

// A picture of `size` device pixels with alpha, reusing `image` when it already has that size.
void Prepare(QImage& image, QSize size, qreal scale)
{
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
}

// How a child paints itself into the overlay: its background only where it fills it itself.
QWidget::RenderFlags ChildFlags(const QWidget* child)
{
    return child->autoFillBackground() ? QWidget::DrawWindowBackground | QWidget::DrawChildren
                                       : QWidget::RenderFlags(QWidget::DrawChildren);
}

} // namespace

MpvWidgetOverlay::MpvWidgetOverlay(int id, QWidget* widget, QWidget* videoArea, Command command,
                                   QWidget* moving)
    : id_(QByteArray::number(id))
    , widget_(widget)
    , videoArea_(videoArea)
    , moving_(moving && moving->parentWidget() == widget ? moving : nullptr)
    , command_(std::move(command))
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    // Kept off the screen, the widget's repaints (the running text's at every step) would only
    // make the window paint and send the area beneath it for nothing: rendering it here still
    // paints it.
    widget->setUpdatesEnabled(false);
    widget->installEventFilter(this);
    if (widget->isVisible())
        timer_.start(kInterval, this);
}

void MpvWidgetOverlay::SendAgain()
{
    shown_ = QImage();
    if (timer_.isActive() && widget_ && videoArea_)
        Refresh();
}

bool MpvWidgetOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_) {
        if (event->type() == QEvent::Show) {
            stillAge_.invalidate();
            timer_.start(kInterval, this);
            Refresh(); // seen at once, not one interval later
        } else if (event->type() == QEvent::Hide) {
            timer_.stop();
            Remove();
        }
    }
    return QObject::eventFilter(watched, event);
}

void MpvWidgetOverlay::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId())
        return QObject::timerEvent(event);
    if (!widget_ || !videoArea_) {
        timer_.stop();
        return;
    }
    Refresh();
}

void MpvWidgetOverlay::TakeStill(QSize size, qreal scale)
{
    Prepare(still_, size, scale);
    still_.fill(Qt::transparent);
    // The widget and its children as they paint themselves, without a background behind them;
    // with a moving child, all but that child, in their stacking order.
    if (!moving_) {
        widget_->render(&still_, QPoint(), QRegion(), QWidget::DrawChildren);
    } else {
        widget_->render(&still_, QPoint(), QRegion(), QWidget::RenderFlags());
        for (QObject* object : widget_->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && child != moving_ && !child->isWindow() && !child->isHidden())
                child->render(&still_, child->pos(), QRegion(), ChildFlags(child));
        }
    }
    stillAge_.start();
}

void MpvWidgetOverlay::Refresh()
{
    // mpv's window has the video area's size in device pixels; so has its overlay.
    const qreal scale = videoArea_->devicePixelRatioF();
    const QSize size = widget_->size() * scale;
    if (size.isEmpty())
        return Remove();
    if (still_.size() != size || !stillAge_.isValid() || stillAge_.hasExpired(kStillInterval))
        TakeStill(size, scale);
    Prepare(next_, size, scale);
    std::memcpy(next_.bits(), still_.constBits(), std::size_t(still_.sizeInBytes()));
    if (moving_ && !moving_->isHidden())
        moving_->render(&next_, moving_->pos(), QRegion(), ChildFlags(moving_));
    const QPoint at = (widget_->mapToGlobal(QPoint()) - videoArea_->mapToGlobal(QPoint())) * scale;
    if (next_ == shown_ && at == shownAt_)
        return;
    // Premultiplied ARGB in 32-bit words is mpv's "bgra" on a little-endian PC. mpv copies the
    // pixels before the command returns.
    const QByteArray address = '&' + QByteArray::number(quintptr(next_.constBits()));
    const QByteArray x = QByteArray::number(at.x()), y = QByteArray::number(at.y());
    const QByteArray width = QByteArray::number(next_.width());
    const QByteArray height = QByteArray::number(next_.height());
    const QByteArray stride = QByteArray::number(next_.bytesPerLine());
    const char* arguments[] = {
        "overlay-add", id_.constData(), x.constData(),     y.constData(),      address.constData(),
        "0",           "bgra",          width.constData(), height.constData(), stride.constData(),
        nullptr};
    command_(arguments);
    std::swap(shown_, next_);
    shownAt_ = at;
}

void MpvWidgetOverlay::Remove()
{
    if (shown_.isNull())
        return;
    const char* arguments[] = {"overlay-remove", id_.constData(), nullptr};
    command_(arguments);
    shown_ = QImage();
}
