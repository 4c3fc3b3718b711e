// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What to tell the operator about a port that cannot serve: each cause in
// its own words, with what to do about it.

#include <QSerialPort>
#include <QString>
#include <QStringList>

// Why `device` is no serial port at all (a file, a folder, a FIFO); empty
// for a character device and for a name with nothing behind it.
QString notSerialDevice(const QString& device);

// Why an existing `device` could not be opened; empty when nothing is there.
// `systemText` is the port's own error text.
QString portOpenError(const QString& device, QSerialPort::SerialPortError error,
                      const QString& systemText);

// Why the ports given on the command line cannot all be used (one that exists nowhere, one
// that is no serial device, too many); empty when they can.
QString givenPortsProblem(const QStringList& ports);
