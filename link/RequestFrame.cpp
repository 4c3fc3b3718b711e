#include "RequestFrame.h"

#include "Unit_CRC16.h"
#include "meas/MeasFrame.h"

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
