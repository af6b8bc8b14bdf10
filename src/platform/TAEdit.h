#pragma once

#include <QLineEdit>

// An edit whose text stands centred (the channel display of the standby screen).
class TAEdit : public QLineEdit {
public:
    explicit TAEdit(QWidget* parent = nullptr)
        : QLineEdit(parent)
    {
        setAlignment(Qt::AlignCenter);
    }
};
