// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial component the program talks through. Two implementations: the
// real ports, serial devices and network servers (SerialComm), and a recording
// fake for tests.

#include <QString>
#include <cstdint>
#include <functional>

class TComm {
  public:
    virtual ~TComm() = default;

    // Device name opened by the next StartComm: "COM3", "//./COM12".
    QString CommName = QStringLiteral("COM1");
    // The scan slot behind CommName, 1..16: what the next StartComm opens.
    int CommSlot = 1;

    // Opens the device of slot CommSlot (a serial port, or a tcp:// or
    // rfc2217:// URL given for the slot; CommName is the slot's name as the
    // window shows it) at 9600 8N1 and starts reception.
    // A port that cannot be opened stays silent: it never sends nor receives.
    virtual void StartComm() = 0;
    // Closes the port if it is open.
    virtual void StopComm() = 0;
    // Queues the bytes for sending; false when the port is not open or size is 0.
    virtual bool WriteCommData(const std::uint8_t* buffer, std::uint16_t size) = 0;

    // A request is about to be written: bytes still being received cannot
    // belong to its reply and are dropped. `length` is the length of that
    // reply (0: unknown); a read that reaches it with a good CRC completes at
    // once instead of waiting for the line to fall silent.
    virtual void ExpectReply(int length) = 0;

    // Bytes of a read are buffered and more may follow: a request written now would
    // cut across a reply still coming in.
    virtual bool Receiving() const { return false; }

    // Device the open port runs on, empty when none is open.
    virtual QString DevicePath() const = 0;
    // Why the last StartComm could not open an existing port, with the fix, or
    // why the port was lost when that is known (a network server's words);
    // empty when it opened or there was no device behind the name.
    virtual QString OpenError() const = 0;

    // Should the scan start again, it opens `device` first (by its stable name,
    // where it has one), so that a lost instrument is found again under a new
    // number. Given while the device is there: an unplugged one has no name.
    // A network port given here is tried again with growing waits once lost.
    virtual void TryFirst(const QString& device) = 0;
    // True once each time the device given to TryFirst appears again after it
    // was gone; for a network port, each time its wait is over.
    virtual bool FirstDeviceBack() = 0;

    // One completed read of the line; the buffer is valid during the call only.
    std::function<void(const std::uint8_t* Buffer, std::uint16_t BufferLength)> OnReceiveData;
    // The open port failed (read, write or resource error) or its device
    // vanished; the port is closed already.
    std::function<void()> OnPortLost;
    // A port that StartComm began to open could not be after it returned (a
    // network connection refused): OpenError() says why.
    std::function<void()> OnOpenFailed;
};
