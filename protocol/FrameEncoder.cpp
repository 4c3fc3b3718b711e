// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameEncoder.h"

#include "MeasFrame.h"
#include "RequestFrame.h"
#include "Unit_CRC16.h"

void putField16(std::span<std::uint8_t> frame, int key, std::uint16_t value, std::uint8_t decimals,
                std::uint8_t unit) {
    frame[key - 1] = static_cast<std::uint8_t>(value >> 8);
    frame[key] = static_cast<std::uint8_t>(value);
    frame[key + 1] = decimals;
    frame[key + 2] = unit;
}

void putField32(std::span<std::uint8_t> frame, int key, std::uint32_t value, std::uint8_t decimals,
                std::uint8_t unit) {
    for (int i = 0; i < 4; ++i)
        frame[key - 1 + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    frame[key + 3] = decimals;
    frame[key + 4] = unit;
}

void sealFrame(std::span<std::uint8_t> frame) {
    const int body = static_cast<int>(frame.size()) - 2;
    const std::uint16_t crc = CrcModbus(frame.data(), body);
    frame[body] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[body + 1] = static_cast<std::uint8_t>(crc >> 8);
}

Frame measFrameHead(std::uint8_t address) {
    Frame f(MeasFrame::kLength, 0);
    f[0] = address;
    f[1] = kFunReadHolding;
    f[2] = MeasFrame::kLength - 5;  // data bytes between head and CRC
    return f;
}

Frame wordFrame(std::uint16_t word, std::uint8_t address) {
    Frame f{address,
            kFunReadHolding,
            2,
            static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word),
            0,
            0};
    sealFrame(f);
    return f;
}
