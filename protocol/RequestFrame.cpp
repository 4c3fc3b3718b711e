// SPDX-License-Identifier: GPL-3.0-or-later
#include "RequestFrame.h"

#include "Unit_CRC16.h"
#include "protocol/MeasFrame.h"

RequestFrame makeRequest(std::uint8_t DevAddr, std::uint8_t FunCode, std::uint8_t Addr1,
                         std::uint8_t Addr0, std::uint8_t Dat1, std::uint8_t Dat0) {
    RequestFrame frame{DevAddr, FunCode, Addr1, Addr0, Dat1, Dat0, 0, 0};
    const std::uint16_t crc = CrcModbus(frame.data(), 6);
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

int expectedReplyLength(int regAddr) {
    switch (regAddr) {
        case regHandshake:
        case regRecordCount:
            return kCountFrameLength;
        case regRecord:
        case regLive3L1N:
        case regLive3L:
            return MeasFrame::kLength;
        default:
            return 0;
    }
}

int requestRegister(const RequestFrame& request) {
    return request[2] * 256 + request[3];
}

ReplyFault replyFault(const RequestFrame& request, std::span<const std::uint8_t> reply) {
    const int length = static_cast<int>(reply.size());
    if (length < 2 || !CrcCheck(reply.data(), length - 2, reply[length - 2], reply[length - 1]))
        return ReplyFault::badCrc;
    const int expected = expectedReplyLength(requestRegister(request));
    const bool shaped = expected != 0 && length == expected && reply[0] == request[0] &&
                        reply[1] == request[1] && (expected != kCountFrameLength || reply[2] == 2);
    return shaped ? ReplyFault::none : ReplyFault::wrongShape;
}
