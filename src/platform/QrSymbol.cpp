/*
 * Draws a text as a QR picture with one pixel per module and leaves the enlarging to the widget,
 * which stretches the picture anew at each paint.
 */
#include "platform/QrSymbol.h"

#include "shared/Failure.h"

#include <QPainter>
#include <cmath>
#include <memory>
#include <qrencode.h>

QImage QrSymbol(const QString& text)
{
    const QByteArray data = text.toUtf8();
    // Version 0 lets the encoder choose the symbol's size, and the final 1 keeps upper and lower
    // case apart.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        throw Failure(QStringLiteral("QR code: the text cannot be encoded"));
    const int quiet = 4;
    const int size = code->width + 2 * quiet;
    QImage symbol(size, size, QImage::Format_RGB32);
    symbol.fill(Qt::white);
    // The lowest bit of a module's byte is its colour; the higher bits describe its role in the
    // symbol.
    for (int r = 0; r < code->width; ++r)
        for (int c = 0; c < code->width; ++c)
            if (code->data[r * code->width + c] & 1)
                symbol.setPixel(c + quiet, r + quiet, qRgb(0, 0, 0));
    return symbol;
}

// The picture is not copied, so it must outlive the widget or be null.
QrPaintBox::QrPaintBox(const QImage* symbol, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
{
}

void QrPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!symbol_ || symbol_->width() < 1 || symbol_->height() < 1)
        return;
    // The shorter side sets the scale, so the square picture fits: 33 pixels in a 100 by 66 box
    // become 66.
    const double scale = width() < height() ? double(width()) / symbol_->width()
                                            : double(height()) / symbol_->height();
    const QRect target(0, 0, int(std::trunc(scale * symbol_->width())),
                       int(std::trunc(scale * symbol_->height())));
    painter.drawImage(target, *symbol_);
}
