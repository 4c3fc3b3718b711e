// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeComm.h"

#include "protocol/Unit_CRC16.h"

FakeComm::Bytes withCrc(FakeComm::Bytes bytes) {
    const std::uint16_t crc = CrcModbus(bytes.data(), static_cast<int>(bytes.size()));
    bytes.push_back(crc & 0xFF);
    bytes.push_back(crc >> 8);
    return bytes;
}
