// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A serial device over QSerialPort: 9600 8N1, no flow control, DTR and RTS on. A
// vanished device is closed at its first error (or when its device file is gone) so
// that it neither spins nor hangs the program.

#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include "LineTransport.h"

class SerialTransport : public QObject, public LineTransport {
    Q_OBJECT
  public:
    SerialTransport();
    ~SerialTransport() override;

    bool open(const QString& device, QString& error) override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    bool write(const QByteArray& bytes) override;

  private:
    void onError(QSerialPort::SerialPortError error);
    void checkDevice();
    void fail();

    QSerialPort port_;
    QTimer presence_;  // a device file can vanish without a port error
    QString device_;   // as given: QSerialPort shortens /dev/ paths
};
