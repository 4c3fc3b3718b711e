// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialComm.h"

#include <QFileInfo>

#include "PortErrors.h"

Q_LOGGING_CATEGORY(lcLine, "korvane.line", QtWarningMsg)

namespace {
constexpr int kPresenceCheckMs = 1000;
}

SerialComm::SerialComm(PortList ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)) {
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    silence_.setInterval(ReadAssembler::kSilenceMs);
    connect(&silence_, &QTimer::timeout, this, &SerialComm::onSilence);
    presence_.setInterval(kPresenceCheckMs);
    connect(&presence_, &QTimer::timeout, this, &SerialComm::checkDevice);
    connect(&port_, &QSerialPort::readyRead, this, &SerialComm::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialComm::onError);
}

SerialComm::~SerialComm() {
    StopComm();
}

void SerialComm::StartComm() {
    if (port_.isOpen()) {
        qWarning("This serial port already opened");
        return;
    }
    openError_.clear();
    if (CommSlot == 1) ports_.refresh();
    const QString device = ports_.device(CommSlot);
    if (device.isEmpty()) return;

    device_ = device;
    // A file, a folder or a FIFO is not opened at all: it would take the handshake in silence.
    openError_ = notSerialDevice(device);
    if (!openError_.isEmpty()) return;
    port_.setPortName(device);
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        openError_ = portOpenError(device, port_.error(), port_.errorString());
        return;
    }
    // A pseudo-terminal has no modem lines; failing to set them is harmless.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clearError();
    presence_.start();
}

void SerialComm::StopComm() {
    presence_.stop();
    silence_.stop();
    assembler_.clear();
    if (port_.isOpen()) port_.close();
}

bool SerialComm::WriteCommData(const std::uint8_t* buffer, std::uint16_t size) {
    if (!port_.isOpen() || size == 0) return false;
    qCDebug(lcLine) << "tx" << QByteArray(reinterpret_cast<const char*>(buffer), size).toHex(' ');
    return port_.write(reinterpret_cast<const char*>(buffer), size) == size;
}

void SerialComm::ExpectReply(int length) {
    // Whatever arrived before the request cannot be part of its reply.
    silence_.stop();
    assembler_.clear();
    assembler_.expect(length);
}

void SerialComm::TryFirst(const QString& device) {
    ports_.putFirst(PortList::stableName(device));
    firstPresent_ = QFileInfo::exists(ports_.first());
}

bool SerialComm::FirstDeviceBack() {
    const bool present = !ports_.first().isEmpty() && QFileInfo::exists(ports_.first());
    const bool back = present && !firstPresent_;
    firstPresent_ = present;
    return back;
}

QString SerialComm::DevicePath() const {
    return port_.isOpen() ? device_ : QString();
}

void SerialComm::onReadyRead() {
    const QByteArray bytes = port_.readAll();
    assembler_.append(bytes.constData(), bytes.size(),
                      [this](const QByteArray& read) { deliver(read); });
    if (assembler_.pending())
        silence_.start();
    else
        silence_.stop();
}

void SerialComm::onSilence() {
    if (assembler_.pending()) deliver(assembler_.takeAll());
}

void SerialComm::deliver(const QByteArray& read) {
    qCDebug(lcLine) << "rx" << read.toHex(' ');
    if (OnReceiveData)
        OnReceiveData(reinterpret_cast<const std::uint8_t*>(read.constData()),
                      static_cast<std::uint16_t>(read.size()));
}

void SerialComm::onError(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
            // The device went away (USB unplugged): QSerialPort would report
            // the same error again at full speed until the port is closed.
            qCDebug(lcLine) << "lost" << device_ << port_.errorString();
            lose();
            break;
        default:
            break;
    }
}

void SerialComm::checkDevice() {
    if (port_.isOpen() && !QFileInfo::exists(device_)) lose();
}

void SerialComm::lose() {
    if (!port_.isOpen()) return;
    StopComm();
    if (OnPortLost) OnPortLost();
}
