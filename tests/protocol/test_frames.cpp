// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-16/MODBUS, the request frames and the reply shapes, checked against known-good frames.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/FrameEncoder.h"
#include "protocol/MeasFrame.h"
#include "protocol/RequestFrame.h"
#include "protocol/Unit_CRC16.h"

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

TEST(FrameEncoder, WordFrameAndSealedMeasFrame) {
    EXPECT_EQ(wordFrame(12), hex("01 03 02 00 0C B8 41"));
    Frame meas = measFrameHead(1);
    putField32(meas, MeasFrame::keyP1, 0x01020304, 4, MeasFrame::ucNone);
    sealFrame(meas);
    EXPECT_EQ(meas[MeasFrame::keyP1 - 1], 1);
    EXPECT_EQ(meas[MeasFrame::keyP1 + 2], 4);
    EXPECT_TRUE(CrcCheck(meas.data(), MeasFrame::kLength - 2, meas[MeasFrame::offCrc],
                         meas[MeasFrame::offCrc + 1]));
}

// Which reply can answer which request: only its own shape, from its own device.
TEST(ReplyShape, ConfirmsOnlyTheAnswerToItsRequest) {
    const RequestFrame handshake = makeRequest(1, 3, 0, regHandshake, 0x4B, 0x50);
    const RequestFrame count = makeRequest(1, 3, 0, regRecordCount, 0, 2);
    const RequestFrame record = makeRequest(1, 3, 0, regRecord, 0, 7);
    const RequestFrame live = makeRequest(1, 3, 0, regLive3L1N, 0, 0);
    const RequestFrame unknown = makeRequest(1, 3, 0, 9, 0, 0);

    Frame meas = measFrameHead(1);
    sealFrame(meas);
    Frame foreign = measFrameHead(2);
    sealFrame(foreign);
    Frame otherFunction = wordFrame(5);
    otherFunction[1] = 4;
    sealFrame(otherFunction);
    Frame wrongByteCount = wordFrame(5);
    wrongByteCount[2] = 4;
    sealFrame(wrongByteCount);
    Frame shortMeas(meas.begin(), meas.begin() + 100);
    sealFrame(shortMeas);
    Frame badCrc = meas;
    badCrc[50] ^= 1;

    struct Case {
        const char* name;
        const RequestFrame& request;
        const Frame& reply;
        ReplyFault fault;
    } cases[] = {
        {"count reply to a count request", count, wordFrame(12), ReplyFault::none},
        {"handshake echo", handshake, wordFrame(0x4B50), ReplyFault::none},
        {"record to a record request", record, meas, ReplyFault::none},
        {"live reply to a live request", live, meas, ReplyFault::none},
        {"count reply late after a live request", live, wordFrame(12), ReplyFault::wrongShape},
        {"live reply late after a count request", count, meas, ReplyFault::wrongShape},
        {"short frame with a good CRC", record, shortMeas, ReplyFault::wrongShape},
        {"frame from another address", live, foreign, ReplyFault::wrongShape},
        {"count from another address", count, wordFrame(12, 2), ReplyFault::wrongShape},
        {"another function code", count, otherFunction, ReplyFault::wrongShape},
        {"a word frame with another byte count", count, wrongByteCount, ReplyFault::wrongShape},
        {"reply to a request of no known register", unknown, meas, ReplyFault::wrongShape},
        {"one changed byte", live, badCrc, ReplyFault::badCrc},
        {"one byte", count, Frame{1}, ReplyFault::badCrc},
        {"nothing", count, Frame{}, ReplyFault::badCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replyFault(c.request, c.reply), c.fault);
    }
}

TEST(Wiring, NamesAndCodes) {
    EXPECT_STREQ(MeasFrame::wiringName(MeasFrame::wiring3L1N), "3L-1N");
    EXPECT_STREQ(MeasFrame::wiringName(MeasFrame::wiring3L), "3L");
    EXPECT_STREQ(MeasFrame::wiringName(3), "3L-1N");  // any other code reads as four-wire
    EXPECT_EQ(MeasFrame::wiringCode("3L-1N"), MeasFrame::wiring3L1N);
    EXPECT_EQ(MeasFrame::wiringCode("3L"), MeasFrame::wiring3L);
    EXPECT_EQ(MeasFrame::wiringCode("3l"), std::nullopt);
    EXPECT_EQ(MeasFrame::wiringCode("3L-1"), std::nullopt);
    EXPECT_EQ(MeasFrame::wiringCode(""), std::nullopt);
}

}  // namespace
