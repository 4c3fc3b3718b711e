// SPDX-License-Identifier: GPL-3.0-or-later
// How the serial component cuts the line into reads.

#include <gtest/gtest.h>

#include <vector>

#include "link/ReadAssembler.h"
#include "protocol/Unit_CRC16.h"

namespace {

QByteArray withCrc(QByteArray frame) {
    const std::uint16_t crc =
        CrcModbus(reinterpret_cast<const std::uint8_t*>(frame.constData()), frame.size());
    return frame.append(char(crc & 0xFF)).append(char(crc >> 8));
}

QByteArray countReply(std::uint16_t count) {
    QByteArray reply("\x01\x03\x02", 3);
    return withCrc(reply.append(char(count >> 8)).append(char(count & 0xFF)));
}

struct Reads {
    std::vector<QByteArray> got;
    ReadAssembler::Deliver sink() {
        return [this](const QByteArray& read) { got.push_back(read); };
    }
};

TEST(ReadAssembler, ExpectedReplyCompletesAtItsLastByteFedOneByteAtATime) {
    ReadAssembler assembler;
    Reads reads;
    const QByteArray reply = countReply(12);
    assembler.expect(7);
    for (int i = 0; i < reply.size(); ++i) {
        EXPECT_TRUE(reads.got.empty()) << "completed early at byte " << i;
        assembler.append(reply.constData() + i, 1, reads.sink());
    }
    ASSERT_EQ(reads.got.size(), 1u);
    EXPECT_EQ(reads.got[0], reply);
    EXPECT_FALSE(assembler.pending());
}

TEST(ReadAssembler, WaitsForSilenceWhenTheReplyIsNotTheExpectedOne) {
    struct Case {
        const char* name;
        int expected;
        QByteArray bytes;
        bool early;
    } cases[] = {
        {"no expectation", 0, countReply(3), true},
        {"bad CRC", 7, QByteArray("\x01\x03\x02\x00\x03\x00\x00", 7), true},
        {"early completion switched off", 7, countReply(3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAssembler assembler;
        Reads reads;
        assembler.setEarlyCompletion(c.early);
        assembler.expect(c.expected);
        assembler.append(c.bytes.constData(), c.bytes.size(), reads.sink());
        EXPECT_TRUE(reads.got.empty());
        ASSERT_TRUE(assembler.pending());
        EXPECT_EQ(assembler.takeAll(), c.bytes);  // what the silence timer delivers
    }
}

TEST(ReadAssembler, SplitReplyBecomesTwoReads) {
    ReadAssembler assembler;
    Reads reads;
    const QByteArray reply = countReply(5);
    assembler.expect(7);
    assembler.append(reply.constData(), 3, reads.sink());
    reads.got.push_back(assembler.takeAll());  // the pause over 120 ms
    assembler.append(reply.constData() + 3, 4, reads.sink());
    EXPECT_TRUE(assembler.pending());
    reads.got.push_back(assembler.takeAll());
    ASSERT_EQ(reads.got.size(), 2u);
    EXPECT_EQ(reads.got[0] + reads.got[1], reply);
}

TEST(ReadAssembler, ReadsAreCappedAt1024Bytes) {
    ReadAssembler assembler;
    Reads reads;
    const QByteArray flood(2500, '\x55');
    assembler.append(flood.constData(), 600, reads.sink());
    assembler.append(flood.constData() + 600, 1900, reads.sink());
    ASSERT_EQ(reads.got.size(), 2u);
    EXPECT_EQ(reads.got[0].size(), 1024);
    EXPECT_EQ(reads.got[1].size(), 1024);
    EXPECT_EQ(assembler.takeAll().size(), 2500 - 2048);
}

TEST(ReadAssembler, BytesBeforeTheExpectedReplyAreDroppedUnlessAWholeFrame) {
    const QByteArray reply = countReply(8);
    struct Case {
        const char* name;
        QByteArray before;
        std::vector<QByteArray> reads;
    } cases[] = {
        {"the rest of a stale reply", countReply(7).mid(3), {reply}},
        {"an earlier, longer reply back to back",
         withCrc("\x01\x03\x04wxyz"),
         {withCrc("\x01\x03\x04wxyz"), reply}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAssembler assembler;
        Reads reads;
        assembler.expect(7);
        assembler.append(c.before.constData(), c.before.size(), reads.sink());
        for (int i = 0; i < reply.size(); ++i)
            assembler.append(reply.constData() + i, 1, reads.sink());
        EXPECT_EQ(reads.got, c.reads);
        EXPECT_FALSE(assembler.pending());
    }
}

// Arrivals as the line gives them: pieces of bytes, and the silences (over 120 ms) between
// some of them that end whatever is buffered.
TEST(ReadAssembler, FramesEndAtTheirLastByteAndWhatFollowsStartsTheNext) {
    const QByteArray reply = countReply(8);
    const QByteArray next = countReply(9);
    const QByteArray kSilence;  // a pause longer than the silence that ends a read
    struct Case {
        const char* name;
        std::vector<QByteArray> arrivals;
        std::vector<QByteArray> reads;
    } cases[] = {
        {"a copy 10 ms later", {reply, reply}, {reply, reply}},
        {"a copy 50 ms later, in pieces", {reply, reply.left(2), reply.mid(2)}, {reply, reply}},
        {"a copy 110 ms later", {reply, kSilence, reply}, {reply, reply}},
        {"a copy merged with the next reply", {reply + next}, {reply, next}},
        {"a copy's tail merged with the next reply",
         {reply, reply.left(4), reply.mid(4) + next.left(3), next.mid(3)},
         {reply, reply, next}},
        {"a frame split across reads", {reply.left(3), reply.mid(3, 1), reply.mid(4)}, {reply}},
        {"a short frame, then a whole one", {reply.left(4) + reply}, {reply}},
        {"a whole frame and one byte more", {reply + "x", kSilence}, {reply, "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAssembler assembler;
        Reads reads;
        assembler.expect(7);
        for (const QByteArray& bytes : c.arrivals) {
            if (bytes.isEmpty() && assembler.pending())
                reads.got.push_back(assembler.takeAll());
            else
                assembler.append(bytes.constData(), bytes.size(), reads.sink());
        }
        EXPECT_EQ(reads.got, c.reads);
        EXPECT_FALSE(assembler.pending());
    }
}

// A network port waits longer for the rest of a reply begun, not for anything else.
TEST(ReadAssembler, TellsAPrefixOfTheExpectedReply) {
    const QByteArray reply = countReply(8);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool awaits;
    } cases[] = {
        {"its first byte", reply.left(1), true},
        {"all but its CRC", reply.left(5), true},
        {"another function", QByteArray("\x01\x04\x02", 3), false},
        {"another byte count", QByteArray("\x01\x03\x04\x00", 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAssembler assembler;
        Reads reads;
        assembler.expect(7);
        assembler.append(c.bytes.constData(), c.bytes.size(), reads.sink());
        EXPECT_EQ(assembler.awaitsRest(), c.awaits);
    }
}

}  // namespace
