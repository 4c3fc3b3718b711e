// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds reply frames as the instrument sends them. The simulated instrument,
// the tests and the benchmarks all build their frames here.

#include <cstdint>
#include <span>
#include <vector>

using Frame = std::vector<std::uint8_t>;

// A Field16 / Field32 at its key (one more than the offset of its first byte).
void putField16(std::span<std::uint8_t> frame, int key, std::uint16_t value, std::uint8_t decimals,
                std::uint8_t unit);
void putField32(std::span<std::uint8_t> frame, int key, std::uint32_t value, std::uint8_t decimals,
                std::uint8_t unit);

// Writes the CRC of all bytes before the last two into them, low byte first.
void sealFrame(std::span<std::uint8_t> frame);

// A measurement frame of `address` with its head and every field 0, not sealed.
Frame measFrameHead(std::uint8_t address = 1);

// The sealed 7-byte frame carrying one word (handshake echo, record count).
Frame wordFrame(std::uint16_t word, std::uint8_t address = 1);
