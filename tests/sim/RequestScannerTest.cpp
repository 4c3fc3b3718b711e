// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "FrameCheck.h"
#include "protocol/RequestFrame.h"
#include "sim/RequestScanner.h"

using Sim::RequestScanner;
using SimTest::Bytes;

namespace {

const Bytes kCount = [] {
    const auto f = makeRequest(1, 3, 0, 2, 0, 2);
    return Bytes(f.begin(), f.end());
}();
const Bytes kRecord = [] {
    const auto f = makeRequest(1, 3, 0, 3, 1, 0x2C);
    return Bytes(f.begin(), f.end());
}();

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(RequestScanner, FindsRequestsInTheStream) {
    Bytes torn(kCount.begin(), kCount.begin() + 5);
    Bytes badCrc = kRecord;
    badCrc[6] ^= 0xFF;
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Bytes> requests;
        Bytes discarded;
    };
    const Case cases[] = {
        {"whole request", {kCount}, {kCount}, {}},
        {"two in one chunk", {cat({kCount, kRecord})}, {kCount, kRecord}, {}},
        {"noise first", {cat({{0x11, 0x22, 0x33}, kRecord})}, {kRecord}, {0x11, 0x22, 0x33}},
        {"bad CRC, then good", {badCrc, kCount}, {kCount}, badCrc},
        {"torn, then whole", {torn, kRecord}, {kRecord}, torn},
        {"split over chunks",
         {Bytes(kRecord.begin(), kRecord.begin() + 3), Bytes(kRecord.begin() + 3, kRecord.end())},
         {kRecord},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestScanner scanner;
        std::vector<Bytes> found;
        for (const auto& chunk : c.chunks) {
            scanner.feed(chunk.data(), chunk.size());
            while (auto r = scanner.next()) found.emplace_back(r->begin(), r->end());
        }
        EXPECT_EQ(found, c.requests);
        EXPECT_EQ(scanner.takeDiscarded(), c.discarded);
        EXPECT_EQ(scanner.pending(), 0u);
    }
}

TEST(RequestScanner, NothingBeforeTheLastByte) {
    RequestScanner scanner;
    for (std::size_t i = 0; i + 1 < kCount.size(); ++i) {
        scanner.feed(&kCount[i], 1);
        EXPECT_FALSE(scanner.next()) << "after byte " << i;
    }
    scanner.feed(&kCount.back(), 1);
    const auto r = scanner.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->begin(), r->end()), kCount);
}

TEST(RequestScanner, AbandonedBytesDoNotJoinTheNextRequest) {
    RequestScanner scanner;
    scanner.feed(kCount.data(), 5);
    scanner.abandonPending();
    scanner.feed(kCount.data() + 5, 3);
    EXPECT_FALSE(scanner.next());
    EXPECT_EQ(scanner.takeDiscarded(), Bytes(kCount.begin(), kCount.begin() + 5));
    scanner.feed(kRecord.data(), kRecord.size());
    const auto r = scanner.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->begin(), r->end()), kRecord);
}
