// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit_CRC16.h"

#include <array>

namespace {

// The two byte tables of the Modbus reference implementation, generated at
// compile time: the running CRC after one table step, split into its bytes.
struct CrcTables {
    std::array<std::uint8_t, 256> hi{};
    std::array<std::uint8_t, 256> lo{};
};

constexpr CrcTables makeTables() {
    CrcTables t;
    for (int i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        t.lo[i] = static_cast<std::uint8_t>(crc & 0xFF);
        t.hi[i] = static_cast<std::uint8_t>(crc >> 8);
    }
    return t;
}

constexpr CrcTables kTables = makeTables();

}  // namespace

std::uint16_t CrcModbus(const std::uint8_t* data, int count) {
    std::uint8_t runLo = 0xFF;
    std::uint8_t runHi = 0xFF;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t index = data[i] ^ runLo;
        runLo = kTables.lo[index] ^ runHi;
        runHi = kTables.hi[index];
    }
    return static_cast<std::uint16_t>(runHi << 8 | runLo);
}

bool CrcCheck(const std::uint8_t* data, int count, std::uint8_t lo, std::uint8_t hi) {
    return CrcModbus(data, count) == (hi << 8 | lo);
}
