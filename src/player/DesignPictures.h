#pragma once

#include <QColor>
#include <QWidget>

// The pictures that come with the window itself rather than with the installation: colour
// gradients from top to bottom, stretched over the widget's whole area. They are painted as
// needed rather than kept as pictures, which would hold 4 MB each for as long as the window
// lives.
class DesignPicture : public QWidget {
public:
    DesignPicture(QColor top, QColor bottom, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QColor top_;
    const QColor bottom_;
};

DesignPicture* NewTouchAreaBackground(QWidget* parent);
DesignPicture* NewStandbyPicture(QWidget* parent);
