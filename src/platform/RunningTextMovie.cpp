#include "platform/RunningTextMovie.h"

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

RunningTextMovie::RunningTextMovie(QWidget* parent)
    : QWidget(parent)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(26);
    font.setBold(true);
    setFont(font);
}

void RunningTextMovie::SetVariable(const QString& name, const QString& value)
{
    if (name != QLatin1String(TextVariable))
        return;
    text_ = value;
    Forget();
    offset_ = width();
    update();
}

QString RunningTextMovie::GetVariable(const QString& name) const
{
    return name == QLatin1String(TextVariable) ? text_ : QString();
}

void RunningTextMovie::Advance(int pixels)
{
    offset_ -= pixels;
    if (offset_ + TextWidth() < 0) {
        // The pass is over: the handler may set the next text, which starts at the right edge.
        offset_ = width();
        emit FSCommand(QLatin1String(PassEnded), QString());
    }
    update();
}

int RunningTextMovie::TextWidth() const
{
    if (textWidth_ < 0)
        textWidth_ = fontMetrics().horizontalAdvance(text_);
    return textWidth_;
}

const QImage& RunningTextMovie::Line(qreal scale)
{
    if (line_.isNull() || line_.devicePixelRatio() != scale) {
        const QSize size(TextWidth() + 1, height());
        line_ = QImage(size * scale, QImage::Format_ARGB32_Premultiplied);
        line_.setDevicePixelRatio(scale);
        line_.fill(Qt::transparent);
        QPainter painter(&line_);
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(), size), Qt::AlignVCenter, text_);
    }
    return line_;
}

void RunningTextMovie::Forget()
{
    textWidth_ = -1;
    line_ = QImage();
}

void RunningTextMovie::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        Forget();
    QWidget::changeEvent(event);
}

void RunningTextMovie::resizeEvent(QResizeEvent* event)
{
    Forget();
    QWidget::resizeEvent(event);
}

void RunningTextMovie::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(offset_, 0), Line(painter.device()->devicePixelRatioF()));
}

// The scroll's timer runs only while the movie can be seen: a hidden band (the promo screen's
// long idle hours) does not wake the window thread 33 times a second for nothing. Show and hide
// events come with the parents' showing and hiding too.
void RunningTextMovie::showEvent(QShowEvent* event)
{
    stepTimer_.start(kStepMilliseconds, this);
    QWidget::showEvent(event);
}

void RunningTextMovie::hideEvent(QHideEvent* event)
{
    stepTimer_.stop();
    QWidget::hideEvent(event);
}

void RunningTextMovie::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != stepTimer_.timerId())
        return QWidget::timerEvent(event);
    Advance(kStepPixels);
}
