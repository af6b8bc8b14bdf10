#pragma once

#include <QFrame>

// A panel that paints nothing of its own: no background, no border, whatever its palette says.
// Its children paint as usual; where none does, what lies behind the panel shows through.
class TPanelTransparent : public QFrame {
public:
    explicit TPanelTransparent(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
