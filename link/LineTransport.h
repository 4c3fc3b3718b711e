// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One way of reaching the instrument's line: a serial device, or a connection to a
// serial server over the network. Bytes are handed on as they come; cutting them
// into replies is left to the serial component.

#include <QByteArray>
#include <QString>
#include <functional>

class LineTransport {
  public:
    virtual ~LineTransport() = default;

    // Opens `port`; false with the reason in `error` when it cannot be. A network port only
    // starts to connect here: a connection that cannot be made is told through onFailed.
    virtual bool open(const QString& port, QString& error) = 0;
    virtual void close() = 0;
    // Open, or still connecting.
    virtual bool isOpen() const = 0;
    // Sends `bytes` (held while a connection is still being made); false when not open.
    virtual bool write(const QByteArray& bytes) = 0;

    // Bytes of the line, as they came.
    std::function<void(const QByteArray& bytes)> onBytes;
    // The port failed, vanished or could not be connected to, and is closed already.
    // `established`: the line had been open (a loss), rather than never reached.
    std::function<void(const QString& why, bool established)> onFailed;
};
