// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAssembler.h"

#include <algorithm>

#include "protocol/Unit_CRC16.h"

void ReadAssembler::append(const char* data, qsizetype size, const Deliver& deliver) {
    while (size > 0) {
        const qsizetype take = std::min<qsizetype>(size, kMaxRead - buffer_.size());
        buffer_.append(data, take);
        data += take;
        size -= take;
        cutFrames(deliver);
        if (buffer_.size() == kMaxRead) deliver(takeAll());
    }
}

void ReadAssembler::cutFrames(const Deliver& deliver) {
    if (!early_ || expected_ <= 2) return;
    // Frames back to back: each ends at its last byte.
    while (buffer_.size() >= expected_ && isFrame(buffer_.constData(), expected_)) {
        const QByteArray frame = buffer_.left(expected_);
        buffer_.remove(0, expected_);
        deliver(frame);
    }
    if (buffer_.size() <= expected_) return;
    const qsizetype before = buffer_.size() - expected_;
    if (!isFrame(buffer_.constData() + before, expected_)) return;
    // A whole frame just before the reply (an earlier, longer reply back to back)
    // is a read of its own; other bytes before it cannot belong to it.
    if (isFrame(buffer_.constData(), before)) deliver(buffer_.left(before));
    const QByteArray reply = buffer_.right(expected_);
    buffer_.clear();
    deliver(reply);
}

bool ReadAssembler::awaitsRest() const {
    if (buffer_.isEmpty() || buffer_.size() >= expected_ || expected_ <= 5) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer_.constData());
    return (buffer_.size() < 2 || bytes[1] == 3) &&
           (buffer_.size() < 3 || bytes[2] == expected_ - 5);
}

bool ReadAssembler::isFrame(const char* data, qsizetype size) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    return size > 2 && CrcCheck(bytes, int(size) - 2, bytes[size - 2], bytes[size - 1]);
}

QByteArray ReadAssembler::takeAll() {
    QByteArray read;
    read.swap(buffer_);
    return read;
}

void ReadAssembler::clear() {
    buffer_.clear();
    expected_ = 0;
}
