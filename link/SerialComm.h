// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial component over QSerialPort: 9600 8N1, no flow control, DTR and
// RTS on. Reads are cut by ReadAssembler; a vanished port is closed at its
// first error (or when its device file is gone) so that it neither spins nor
// hangs the program, and the loss is reported.

#include <QLoggingCategory>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include "PortList.h"
#include "ReadAssembler.h"
#include "TComm.h"

Q_DECLARE_LOGGING_CATEGORY(lcLine)  // raw frames: QT_LOGGING_RULES="korvane.line=true"

class SerialComm : public QObject, public TComm {
    Q_OBJECT
  public:
    explicit SerialComm(PortList ports, QObject* parent = nullptr);
    ~SerialComm() override;

    void StartComm() override;
    void StopComm() override;
    bool WriteCommData(const std::uint8_t* buffer, std::uint16_t size) override;
    void ExpectReply(int length) override;
    QString DevicePath() const override;
    QString OpenError() const override { return openError_; }
    void TryFirst(const QString& device) override;
    bool FirstDeviceBack() override;

    // For measuring what the early completion of an expected reply gains.
    void setEarlyCompletion(bool on) { assembler_.setEarlyCompletion(on); }

  private:
    void onReadyRead();
    void onSilence();
    void onError(QSerialPort::SerialPortError error);
    void checkDevice();
    void lose();
    void deliver(const QByteArray& read);

    PortList ports_;
    QSerialPort port_;
    QTimer silence_;
    QTimer presence_;  // a device file can vanish without a port error
    bool firstPresent_ = true;
    ReadAssembler assembler_;
    QString openError_;
    QString device_;  // as given: QSerialPort shortens /dev/ paths
};
