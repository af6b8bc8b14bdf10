#include "platform/RunningTextMovie.h"

#include <QPainter>

RunningTextMovie::RunningTextMovie(QWidget* parent)
    : QWidget(parent)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(26);
    font.setBold(true);
    setFont(font);
    startTimer(30);
}

void RunningTextMovie::SetVariable(const QString& name, const QString& value)
{
    if (name != QLatin1String(TextVariable))
        return;
    text_ = value;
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
    return fontMetrics().horizontalAdvance(text_);
}

void RunningTextMovie::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.drawText(QRect(offset_, 0, TextWidth() + 1, height()), Qt::AlignVCenter, text_);
}

void RunningTextMovie::timerEvent(QTimerEvent*)
{
    // Scrolls only while it can be seen.
    if (isVisible())
        Advance(2);
}
