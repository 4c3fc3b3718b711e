// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The eight-byte requests the program sends: Modbus RTU function 3 in shape,
// closed by CRC-16/MODBUS, low byte first.

#include <array>
#include <cstdint>
#include <span>

using RequestFrame = std::array<std::uint8_t, 8>;

// Register addresses of the five requests.
enum RegAddr : int {
    regHandshake = 1,
    regRecordCount = 2,
    regRecord = 3,
    regLive3L1N = 4,
    regLive3L = 5,
};

// The instrument echoes this word in its handshake reply.
constexpr std::uint16_t HandshakeWord = 0x4B50;

constexpr std::uint8_t kFunReadHolding = 3;
constexpr int kCountFrameLength = 7;  // head, one word, CRC

RequestFrame makeRequest(std::uint8_t DevAddr, std::uint8_t FunCode, std::uint8_t Addr1,
                         std::uint8_t Addr0, std::uint8_t Dat1, std::uint8_t Dat0);

// Length of the reply a request to `regAddr` is answered with; 0 when unknown.
int expectedReplyLength(int regAddr);

// Register address (`Addr1` * 256 + `Addr0`) of a request.
int requestRegister(const RequestFrame& request);

// Whether `reply` can be the answer to `request` (none), or why not: it can when it has a
// good CRC, the request's device address and function code, and the length its register is
// answered with; a one-word reply also carries the byte count 2. The byte count of a
// measurement frame is not looked at: the instrument's is not fixed.
enum class ReplyFault : std::uint8_t { none, badCrc, wrongShape };
ReplyFault replyFault(const RequestFrame& request, std::span<const std::uint8_t> reply);
