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
        if (buffer_.size() == kMaxRead) deliver(takeAll());
    }
    if (completesExpected()) {
        const QByteArray reply = buffer_.right(expected_);
        buffer_.chop(expected_);
        // A whole frame just before the reply (an earlier reply, back to back)
        // is a read of its own; other bytes before it cannot belong to it.
        if (isFrame(buffer_.constData(), buffer_.size())) deliver(buffer_);
        buffer_.clear();
        expected_ = 0;  // one reply per request
        deliver(reply);
    }
}

bool ReadAssembler::isFrame(const char* data, qsizetype size) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    return size > 2 && CrcCheck(bytes, int(size) - 2, bytes[size - 2], bytes[size - 1]);
}

bool ReadAssembler::completesExpected() const {
    return early_ && expected_ > 2 && buffer_.size() >= expected_ &&
           isFrame(buffer_.constData() + buffer_.size() - expected_, expected_);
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
