#include "ReadAssembler.h"

#include <algorithm>

#include "Unit_CRC16.h"

void ReadAssembler::append(const char* data, qsizetype size, const Deliver& deliver) {
    while (size > 0) {
        const qsizetype take = std::min<qsizetype>(size, kMaxRead - buffer_.size());
        buffer_.append(data, take);
        data += take;
        size -= take;
        if (buffer_.size() == kMaxRead) deliver(takeAll());
    }
    if (completesExpected()) {
        expected_ = 0;  // one reply per request
        deliver(takeAll());
    }
}

bool ReadAssembler::completesExpected() const {
    if (!early_ || expected_ < 2 || buffer_.size() != expected_) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer_.constData());
    return CrcCheck(bytes, expected_ - 2, bytes[expected_ - 2], bytes[expected_ - 1]);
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
