#pragma once

#include <QLabel>

// A picture that fills its area as far as its proportions allow, centred (stretched up or down).
class ProportionalPicture : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps the child covering its parent's whole client area, as the parent is resized.
void AlignToClient(QWidget* child);
