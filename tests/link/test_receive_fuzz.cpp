// SPDX-License-Identifier: GPL-3.0-or-later
// A million random and mutated bursts through the receive handler, with the
// scan and the poll ticking in between: nothing crashes and the program
// state keeps its invariants.

#include <gtest/gtest.h>

#include <random>

#include "link/Link.h"
#include "protocol/RequestFrame.h"
#include "protocol/Unit_CRC16.h"
#include "tests/support/FakeComm.h"
#include "tests/support/TestClock.h"

namespace {

using Bytes = FakeComm::Bytes;

class Fuzzer {
  public:
    explicit Fuzzer(unsigned seed) : rng_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

    Bytes burst() {
        Bytes bytes;
        switch (below(6)) {
            case 0:  // pure noise, any length a read can have
                bytes.resize(below(1025));
                for (auto& b : bytes) b = byte();
                return bytes;
            case 1:  // noise that passes its CRC
                bytes.resize(below(200));
                for (auto& b : bytes) b = byte();
                return withCrc(bytes);
            case 2:  // a handshake reply, sometimes slightly wrong
                bytes = {1, 3, 2, HandshakeWord >> 8, HandshakeWord & 0xFF};
                if (below(2)) bytes[below(5)] = byte();
                return withCrc(bytes);
            default: {  // a measurement or count frame, then mutated
                bytes.assign(below(2) ? 194 : 5, 0);
                for (auto& b : bytes) b = byte();
                bytes = withCrc(bytes);
                mutate(bytes);
                return bytes;
            }
        }
    }

  private:
    void mutate(Bytes& bytes) {
        switch (below(5)) {
            case 0:
                bytes[below(bytes.size())] ^= static_cast<std::uint8_t>(1 << below(8));
                break;
            case 1:
                bytes.resize(below(bytes.size() + 1));  // a split reply's first half
                break;
            case 2:
                bytes.erase(bytes.begin(),
                            bytes.begin() + below(bytes.size() + 1));  // its second half
                break;
            case 3:
                bytes.push_back(byte());  // one byte too many
                break;
            default:
                break;  // intact
        }
    }

    std::mt19937 rng_;
};

struct CountingListener : LinkListener {
    int calls = 0;
    void replyConfirmed(const ConfirmedReply&) override { ++calls; }
    void linkHealthChanged(LinkHealth) override {}
    void linkPortChanged() override {}
};

TEST(ReceiveFuzz, MillionBurstsKeepTheStateSound) {
    FakeComm comm;
    CountingListener consumer;
    Link link(comm, consumer);
    TestClock clock;
    link.setClock(clock);
    Fuzzer fuzz(20261215);

    const int regs[] = {0, regHandshake, regRecordCount, regRecord, regLive3L1N, regLive3L,
                        6, 0x0103};
    for (int i = 0; i < 1'000'000; ++i) {
        switch (fuzz.below(64)) {
            case 0:
                link.ComFindTimer();
                break;
            case 1:
                link.comunicationTimer();
                break;
            case 2:
                link.st.Downloading = fuzz.below(2);
                break;
            case 3:
                if (link.st.Connected && link.st.PollStep == psIdle) link.st.PollStep = psLive3L1N;
                break;
            case 4: {
                const int reg = regs[fuzz.below(8)];
                link.SendDat(1, 3, reg >> 8, reg & 0xFF, 0, 1);
                break;
            }
            default:
                break;
        }
        const std::uint8_t wasConnected = link.st.Connected;
        const std::uint8_t pollStep = link.st.PollStep;
        const int lastReg = link.st.LastRegAddr;
        const Bytes bytes = fuzz.burst();
        comm.receive(bytes);

        ASSERT_GE(link.st.ScanComNum, 1);
        ASSERT_LE(link.st.ScanComNum, 16);
        ASSERT_EQ(link.st.PollStep, pollStep);
        ASSERT_TRUE(link.st.PollStep <= psLive3L);
        ASSERT_GE(link.st.Connected, wasConnected);  // never cleared
        if (link.st.Connected != wasConnected) {
            ASSERT_EQ(lastReg, regHandshake);
            ASSERT_GE(bytes.size(), 7u);
            ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{1, 3, 2}));
            ASSERT_EQ(bytes[3] << 8 | bytes[4], HandshakeWord);
        }
        const size_t kept = bytes.size() <= 196 ? bytes.size() : 0;
        for (size_t k = kept; k < link.st.RecData.size(); ++k) ASSERT_EQ(link.st.RecData[k], 0);
    }
    EXPECT_EQ(link.st.Connected, 1);
    EXPECT_GT(consumer.calls, 1000);
}

}  // namespace
