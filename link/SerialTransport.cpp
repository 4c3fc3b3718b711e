// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialTransport.h"

#include <QFileInfo>

#include "PortErrors.h"

namespace {
constexpr int kPresenceCheckMs = 1000;
}

SerialTransport::SerialTransport() {
    presence_.setInterval(kPresenceCheckMs);
    connect(&presence_, &QTimer::timeout, this, &SerialTransport::checkDevice);
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        if (onBytes) onBytes(port_.readAll());
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialTransport::onError);
}

SerialTransport::~SerialTransport() {
    close();
}

bool SerialTransport::open(const QString& device, QString& error) {
    device_ = device;
    // A file, a folder or a FIFO is not opened at all: it would take the handshake in silence.
    error = notSerialDevice(device);
    if (!error.isEmpty()) return false;
    // Opened, and so locked, as the device the name leads to: one adapter reached by its by-id
    // link and as /dev/ttyUSB0 is one lock, and two links of one name in two folders are two.
    const QString target = QFileInfo(device).canonicalFilePath();
    port_.setPortName(target.isEmpty() ? device : target);
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        error = portOpenError(device, port_.error(), port_.errorString());
        return false;
    }
    // A pseudo-terminal has no modem lines; failing to set them is harmless.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clearError();
    presence_.start();
    return true;
}

void SerialTransport::close() {
    presence_.stop();
    if (port_.isOpen()) port_.close();
}

bool SerialTransport::write(const QByteArray& bytes) {
    return port_.isOpen() && port_.write(bytes) == bytes.size();
}

void SerialTransport::onError(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
            // The device went away (USB unplugged): QSerialPort would report
            // the same error again at full speed until the port is closed.
            fail();
            break;
        default:
            break;
    }
}

void SerialTransport::checkDevice() {
    if (port_.isOpen() && !QFileInfo::exists(device_)) fail();
}

void SerialTransport::fail() {
    if (!port_.isOpen()) return;
    close();
    if (onFailed) onFailed({}, true);
}
