#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The QR symbol of a text (automatic mode, the encoder's default error correction), one pixel per
// module with a quiet zone of 4 modules on every side. Raises a Failure when the text cannot
// be encoded.
QImage QrSymbol(const QString& text);

// Paints a symbol picture scaled by whole pixels' worth from the top-left corner, on white.
class QrPaintBox : public QWidget {
public:
    explicit QrPaintBox(const QImage* symbol, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* symbol_;
};
