#pragma once

#include <QByteArray>
#include <QString>

// A serial line opened for a short burst of output: 115200 baud, 8 data bits, no parity, one
// stop bit, raw bytes, and no flow control of any kind (no CTS/DSR handshake, DTR and RTS held
// off, no XON/XOFF). DTR and RTS are dropped right after the open, before anything is written,
// and hang-up on close (HUPCL) is off. Every failure raises a Failure with the system's message.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort(); // closes quietly when still open
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    QString DeviceName; // a device path such as /dev/ttyUSB0

    void Open();
    // Writes every byte; they may still be on their way until Close.
    void Write(const QByteArray& bytes);
    // Waits until every written byte has left the port (tcdrain), then closes it.
    void Close();
    bool Active() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
