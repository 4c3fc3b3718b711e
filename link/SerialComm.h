// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial component over the ports of the scan: a serial device, or a serial
// server on the network (tcp://, rfc2217://), each through its own transport
// chosen from the port's form. Reads are cut by ReadAssembler the same way for
// all; a port that fails or vanishes is closed and the loss reported.

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>
#include <memory>

#include "LineTransport.h"
#include "PortList.h"
#include "ReadAssembler.h"
#include "RetryBackoff.h"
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
    bool Receiving() const override { return assembler_.pending(); }
    QString DevicePath() const override;
    QString OpenError() const override { return openError_; }
    void TryFirst(const QString& device) override;
    bool FirstDeviceBack() override;

    // Writes go out, in order, once the line has been quiet for `ms` since the port opened or
    // bytes last went or came, without blocking the thread: the pause before a request of a
    // caller whose event loop serves other ports too. A line quiet for long sends at once.
    void holdWrites(int ms);

    // How long a network port waits for the rest of a reply begun: no more than a retry waits.
    static constexpr int kNetworkRestWaitMs = 2000;

    // The ports the scan goes through; choosePort(device) has it probe only `device`, an empty
    // one returns to all of them.
    const PortList& ports() const { return ports_; }
    void choosePort(const QString& device) { ports_.choose(device); }

    // For measuring what the early completion of an expected reply gains.
    void setEarlyCompletion(bool on) { assembler_.setEarlyCompletion(on); }

  private:
    void onBytes(const QByteArray& bytes);
    void onSilence();
    void onFailed(const QString& why, bool established);
    void deliver(const QByteArray& read);
    void writeHeld();
    // What was read of, or held back for, a port that closes or fails goes with it.
    void forgetLine();

    PortList ports_;
    std::unique_ptr<LineTransport> transport_;
    bool networkTransport_ = false;
    QTimer silence_;
    QTimer writeHold_;
    QByteArray heldWrites_;
    qint64 lineActiveAt_ = 0;  // on clock_
    bool firstPresent_ = true;
    ReadAssembler assembler_;
    QString openError_;
    QString device_;
    RetryBackoff retry_;  // when the lost network port given to TryFirst is tried again
    QElapsedTimer clock_;
};
