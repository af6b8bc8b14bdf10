#include "platform/MpvWidgetOverlay.h"

#include <QEvent>
#include <QTimerEvent>

MpvWidgetOverlay::MpvWidgetOverlay(int id, QWidget* widget, QWidget* videoArea, Command command)
    : id_(QByteArray::number(id))
    , widget_(widget)
    , videoArea_(videoArea)
    , command_(std::move(command))
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->installEventFilter(this);
    if (widget->isVisible())
        timer_.start(kInterval, this);
}

bool MpvWidgetOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_) {
        if (event->type() == QEvent::Show) {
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

void MpvWidgetOverlay::Refresh()
{
    // mpv's window has the video area's size in device pixels; so has its overlay.
    const qreal scale = videoArea_->devicePixelRatioF();
    QImage picture(widget_->size() * scale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    // The widget and its children as they paint themselves, without a background behind them.
    widget_->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPoint at = (widget_->mapToGlobal(QPoint()) - videoArea_->mapToGlobal(QPoint())) * scale;
    if (picture == shown_ && at == shownAt_)
        return;
    // Premultiplied ARGB in 32-bit words is mpv's "bgra" on a little-endian PC. mpv copies the
    // pixels before the command returns.
    const QByteArray address = '&' + QByteArray::number(quintptr(picture.constBits()));
    const QByteArray x = QByteArray::number(at.x()), y = QByteArray::number(at.y());
    const QByteArray width = QByteArray::number(picture.width());
    const QByteArray height = QByteArray::number(picture.height());
    const QByteArray stride = QByteArray::number(picture.bytesPerLine());
    const char* arguments[] = {
        "overlay-add", id_.constData(), x.constData(),     y.constData(),      address.constData(),
        "0",           "bgra",          width.constData(), height.constData(), stride.constData(),
        nullptr};
    command_(arguments);
    shown_ = picture;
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
