// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialComm.h"

#include <QFileInfo>

#include "NetTransport.h"
#include "PortUrl.h"
#include "SerialTransport.h"

Q_LOGGING_CATEGORY(lcLine, "korvane.line", QtWarningMsg)

namespace {

std::unique_ptr<LineTransport> transportFor(const QString& port) {
    if (!isPortUrl(port)) return std::make_unique<SerialTransport>();
    if (port.startsWith(QLatin1String("rfc2217://"))) return std::make_unique<Rfc2217Transport>();
    return std::make_unique<TcpTransport>();
}

}  // namespace

SerialComm::SerialComm(PortList ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)) {
    clock_.start();
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    silence_.setInterval(ReadAssembler::kSilenceMs);
    connect(&silence_, &QTimer::timeout, this, &SerialComm::onSilence);
    writeHold_.setSingleShot(true);
    writeHold_.setTimerType(Qt::PreciseTimer);
    connect(&writeHold_, &QTimer::timeout, this, &SerialComm::writeHeld);
}

SerialComm::~SerialComm() {
    StopComm();
}

void SerialComm::StartComm() {
    if (transport_ && transport_->isOpen()) {
        qWarning("This serial port already opened");
        return;
    }
    if (CommSlot == 1) ports_.refresh();
    const QString device = ports_.device(CommSlot);
    // A lost server is asked again only when its wait is over; till then its slot stays
    // silent and the reason it was lost stands.
    if (isPortUrl(device) && device == ports_.first()) {
        if (!retry_.due(clock_.elapsed())) return;
        retry_.tried(clock_.elapsed());
    }
    openError_.clear();
    if (device.isEmpty()) return;

    device_ = device;
    transport_ = transportFor(device);
    networkTransport_ = isPortUrl(device);
    transport_->onBytes = [this](const QByteArray& bytes) { onBytes(bytes); };
    transport_->onFailed = [this](const QString& why, bool established) {
        onFailed(why, established);
    };
    transport_->open(device, openError_);
    lineActiveAt_ = clock_.elapsed();
}

void SerialComm::StopComm() {
    forgetLine();
    if (transport_) transport_->close();
}

void SerialComm::forgetLine() {
    silence_.stop();
    assembler_.clear();
    writeHold_.stop();
    heldWrites_.clear();
}

bool SerialComm::WriteCommData(const std::uint8_t* buffer, std::uint16_t size) {
    if (!transport_ || !transport_->isOpen() || size == 0) return false;
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), size);
    qCDebug(lcLine) << "tx" << bytes.toHex(' ');
    if (writeHold_.isActive()) {
        heldWrites_ += bytes;
        return true;
    }
    lineActiveAt_ = clock_.elapsed();
    return transport_->write(bytes);
}

void SerialComm::holdWrites(int ms) {
    const qint64 quietFor = clock_.elapsed() - lineActiveAt_;
    if (quietFor < ms) writeHold_.start(static_cast<int>(ms - quietFor));
}

void SerialComm::writeHeld() {
    if (heldWrites_.isEmpty() || !transport_ || !transport_->isOpen()) return;
    lineActiveAt_ = clock_.elapsed();
    transport_->write(std::exchange(heldWrites_, {}));
}

void SerialComm::ExpectReply(int length) {
    // Whatever arrived before the request cannot be part of its reply.
    silence_.stop();
    assembler_.clear();
    assembler_.expect(length);
}

void SerialComm::TryFirst(const QString& device) {
    if (isPortUrl(device)) {
        // The server answered: should it be lost, the first try again comes soon.
        ports_.putFirst(device);
        retry_.reset();
        return;
    }
    ports_.putFirst(PortList::stableName(device));
    firstPresent_ = QFileInfo::exists(ports_.first());
}

bool SerialComm::FirstDeviceBack() {
    const QString& first = ports_.first();
    // A server cannot be seen coming back: it is tried whenever its wait is over.
    if (isPortUrl(first))
        return !(transport_ && transport_->isOpen()) && retry_.due(clock_.elapsed());
    const bool present = !first.isEmpty() && QFileInfo::exists(first);
    const bool back = present && !firstPresent_;
    firstPresent_ = present;
    return back;
}

QString SerialComm::DevicePath() const {
    return transport_ && transport_->isOpen() ? device_ : QString();
}

void SerialComm::onBytes(const QByteArray& bytes) {
    lineActiveAt_ = clock_.elapsed();
    assembler_.append(bytes.constData(), bytes.size(),
                      [this](const QByteArray& read) { deliver(read); });
    if (!assembler_.pending())
        silence_.stop();
    else if (networkTransport_ && assembler_.awaitsRest())
        // A server may hand a reply on in pieces with a pause between them.
        silence_.start(kNetworkRestWaitMs);
    else
        silence_.start(ReadAssembler::kSilenceMs);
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

void SerialComm::onFailed(const QString& why, bool established) {
    qCDebug(lcLine) << "failed" << device_ << why;
    forgetLine();
    openError_ = why;
    // The server that answered is gone: its first try again comes after the shortest wait.
    if (isPortUrl(device_) && device_ == ports_.first() && !retry_.waiting())
        retry_.start(clock_.elapsed());
    if (established) {
        if (OnPortLost) OnPortLost();
    } else if (OnOpenFailed) {
        OnOpenFailed();
    }
}
