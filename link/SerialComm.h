#pragma once

// The serial component over QSerialPort: 9600 8N1, no flow control, DTR and
// RTS on. Reads are cut by ReadAssembler; a vanished port is closed at its
// first error so that it neither spins nor hangs the program.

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
    void ExpectReply(int length) override { assembler_.expect(length); }
    QString DevicePath() const override;
    QString OpenError() const override { return openError_; }

    // For measuring what the early completion of an expected reply gains.
    void setEarlyCompletion(bool on) { assembler_.setEarlyCompletion(on); }

  private:
    void onReadyRead();
    void onSilence();
    void onError(QSerialPort::SerialPortError error);
    void deliver(const QByteArray& read);

    PortList ports_;
    QSerialPort port_;
    QTimer silence_;
    ReadAssembler assembler_;
    QString openError_;
    QString device_;  // as given: QSerialPort shortens /dev/ paths
};
