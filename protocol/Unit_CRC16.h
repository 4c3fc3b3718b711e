// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// CRC-16/MODBUS: polynomial 0xA001 reflected, start 0xFFFF, no final XOR.
// The result is high byte * 256 + low byte; frames carry the low byte first.
std::uint16_t CrcModbus(const std::uint8_t* data, int count);

// True when the CRC of the first `count` bytes equals hi * 256 + lo.
bool CrcCheck(const std::uint8_t* data, int count, std::uint8_t lo, std::uint8_t hi);
