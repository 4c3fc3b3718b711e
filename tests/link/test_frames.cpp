// CRC-16/MODBUS and the request frames, checked against known-good frames.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/RequestFrame.h"
#include "link/Unit_CRC16.h"

namespace {

std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 3)
        bytes.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(Crc, CheckValueAndEmptyInput) {
    const char* digits = "123456789";
    EXPECT_EQ(CrcModbus(reinterpret_cast<const std::uint8_t*>(digits), 9), 0x4B37);
    EXPECT_EQ(CrcModbus(nullptr, 0), 0xFFFF);
    EXPECT_EQ(CrcModbus(nullptr, -3), 0xFFFF);
}

struct RequestCase {
    const char* name;
    std::uint8_t addr0, dat1, dat0;
    const char* frame;
};

TEST(RequestFrame, KnownFrames) {
    const RequestCase cases[] = {
        {"record count", 2, 0, 2, "01 03 00 02 00 02 65 CB"},
        {"stored record 1", 3, 0, 1, "01 03 00 03 00 01 74 0A"},
        {"stored record 300", 3, 1, 0x2C, "01 03 00 03 01 2C B5 87"},
        {"live four-wire", 4, 0, 0, "01 03 00 04 00 00 04 0B"},
        {"live three-wire", 5, 0, 0, "01 03 00 05 00 00 55 CB"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RequestFrame frame = makeRequest(1, 3, 0, c.addr0, c.dat1, c.dat0);
        EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.end()), hex(c.frame));
    }
}

TEST(Crc, ReplyPassesAndEveryChangedByteFails) {
    std::vector<std::uint8_t> reply = hex("01 03 02 00 0C B8 41");  // 12 records
    const int n = static_cast<int>(reply.size());
    ASSERT_TRUE(CrcCheck(reply.data(), n - 2, reply[n - 2], reply[n - 1]));
    for (int i = 0; i < n; ++i) {
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            std::vector<std::uint8_t> bad = reply;
            bad[i] ^= flip;
            EXPECT_FALSE(CrcCheck(bad.data(), n - 2, bad[n - 2], bad[n - 1])) << "byte " << i;
        }
    }
}

TEST(RequestFrame, ExpectedReplyLengths) {
    EXPECT_EQ(expectedReplyLength(regHandshake), 7);
    EXPECT_EQ(expectedReplyLength(regRecordCount), 7);
    for (int reg : {regRecord, regLive3L1N, regLive3L}) EXPECT_EQ(expectedReplyLength(reg), 196);
    EXPECT_EQ(expectedReplyLength(0), 0);
    EXPECT_EQ(expectedReplyLength(6), 0);
}

}  // namespace
