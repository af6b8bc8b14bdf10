#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal standing for a serial device: the program under test opens Path(), the test
// holds the other end in raw mode, reads what arrived and can close it, which removes the device.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return other_ >= 0; }
    QString Path() const { return path_; }
    QByteArray Received(int quietMs = 300); // what arrived until it stayed quiet that long
    void CloseOtherEnd();

private:
    int other_ = -1;
    QString path_;
};
