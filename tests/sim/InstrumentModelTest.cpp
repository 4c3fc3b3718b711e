// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>
#include <string>

#include "FrameCheck.h"
#include "protocol/MeasFrame.h"
#include "protocol/RequestFrame.h"
#include "sim/InstrumentModel.h"

using namespace SimTest;
using namespace MeasFrame;
using Sim::InstrumentModel;
using Sim::ModelOptions;

namespace {

Bytes request(std::uint16_t reg, std::uint16_t word, std::uint8_t addr = 1, std::uint8_t fun = 3) {
    const auto f =
        makeRequest(addr, fun, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg),
                    static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word));
    return {f.begin(), f.end()};
}

std::optional<Bytes> ask(const InstrumentModel& m, const Bytes& req, double t = 0.0) {
    return m.answer(req.data(), req.size(), t);
}

}  // namespace

TEST(InstrumentModel, AnswersEachRequestWithItsFrame) {
    const InstrumentModel model;  // 20 records
    struct Case {
        const char* name;
        Bytes req;
        Bytes head;
        std::size_t length;
    };
    const Case cases[] = {
        {"handshake", request(regHandshake, HandshakeWord), {1, 3, 2, 0x4B, 0x50}, 7},
        {"record count", request(regRecordCount, 2), {1, 3, 2, 0, 20}, 7},
        {"first record", request(regRecord, 1), {1, 3, 0xBF}, 196},
        {"last record", request(regRecord, 20), {1, 3, 0xBF}, 196},
        {"live four-wire", request(regLive3L1N, 0), {1, 3, 0xBF}, 196},
        {"live three-wire", request(regLive3L, 0), {1, 3, 0xBF}, 196},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = ask(model, c.req);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->size(), c.length);
        EXPECT_EQ(Bytes(reply->begin(), reply->begin() + c.head.size()), c.head);
        EXPECT_TRUE(crcOk(*reply));
    }
}

TEST(InstrumentModel, CountFrameIsTheKnownReply) {
    EXPECT_EQ(wordFrame(12), (Bytes{0x01, 0x03, 0x02, 0x00, 0x0C, 0xB8, 0x41}));
    EXPECT_EQ(ask(InstrumentModel({.recordCount = 12}), request(regRecordCount, 2)), wordFrame(12));
}

TEST(InstrumentModel, StaysSilentOnAnythingElse) {
    const InstrumentModel model;
    auto badCrc = request(regRecordCount, 2);
    badCrc[7] ^= 0x01;
    auto badData = request(regRecordCount, 2);
    badData[5] = 3;  // CRC of the old content
    const auto good = request(regRecordCount, 2);
    struct Case {
        const char* name;
        Bytes req;
    };
    const Case cases[] = {
        {"handshake with another word", request(regHandshake, 0x4B51)},
        {"handshake with word 0", request(regHandshake, 0)},
        {"bad CRC", badCrc},
        {"changed byte under old CRC", badData},
        {"address 2", request(regRecordCount, 2, 2)},
        {"address 0", request(regRecordCount, 2, 0)},
        {"function 4", request(regRecordCount, 2, 1, 4)},
        {"record 0", request(regRecord, 0)},
        {"record count + 1", request(regRecord, 21)},
        {"record 65535", request(regRecord, 0xFFFF)},
        {"register 0", request(0, 0)},
        {"register 6", request(6, 0)},
        {"register 0x0102", request(0x0102, 0)},
        {"seven bytes", Bytes(good.begin(), good.end() - 1)},
        {"nine bytes",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
    };
    for (const auto& c : cases) EXPECT_FALSE(ask(model, c.req)) << c.name;
    EXPECT_FALSE(model.answer(nullptr, 8));
}

TEST(InstrumentModel, ReplyAddressChangesOnlyTheHead) {
    const InstrumentModel usual;
    const InstrumentModel other({.replyAddress = 2});
    const auto reply = ask(other, request(regRecord, 5));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(crcOk(*reply));
    EXPECT_EQ((*reply)[0], 2);
    EXPECT_TRUE(std::equal(reply->begin() + 1, reply->end() - 2, usual.recordFrame(5).begin() + 1));
    // Requests are still taken for address 1 only.
    EXPECT_FALSE(ask(other, request(regRecord, 5, 2)));
}

TEST(InstrumentModel, RecordsDependOnlyOnSeedAndNumber) {
    const InstrumentModel a({.recordCount = 20, .seed = 7});
    const InstrumentModel sameSeed({.recordCount = 500, .seed = 7});
    const InstrumentModel otherSeed({.recordCount = 20, .seed = 8});
    std::set<Bytes> distinct;
    for (std::uint16_t n = 1; n <= 20; ++n) {
        const auto reply = ask(a, request(regRecord, n), n * 1.7);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, ask(sameSeed, request(regRecord, n), 999.0)) << "record " << n;
        EXPECT_NE(*reply, otherSeed.recordFrame(n)) << "record " << n;
        distinct.insert(*reply);
    }
    EXPECT_EQ(distinct.size(), 20u);
}

TEST(InstrumentModel, LiveWiringFollowsTheRegister) {
    const InstrumentModel model;
    EXPECT_EQ((*ask(model, request(regLive3L1N, 0)))[offWiring], wiring3L1N);
    EXPECT_EQ((*ask(model, request(regLive3L, 0)))[offWiring], wiring3L);
}

TEST(InstrumentModel, LiveReadingsChangeOncePerSecond) {
    const InstrumentModel model;
    const auto req = request(regLive3L1N, 0);
    EXPECT_EQ(ask(model, req, 3.1), ask(model, req, 3.9));
    for (double t : {0.0, 1.0, 2.0, 60.0}) EXPECT_NE(ask(model, req, t), ask(model, req, t + 1.0));
}

// Decodes every field the way the program will and checks that the readings
// belong together: a wrong offset, byte order, unit or sign shows up here.
TEST(InstrumentModel, FramesArePlausibleAndConsistent) {
    const InstrumentModel model({.recordCount = 300, .seed = 3});
    std::vector<Bytes> frames;
    std::vector<bool> lineToLine;  // live three-wire: U1 is Uab, U3 is Ucb, no U2
    for (std::uint16_t n = 1; n <= 300; ++n) frames.push_back(model.recordFrame(n));
    lineToLine.resize(frames.size());
    for (int t = 0; t < 30; ++t) {
        frames.push_back(model.liveFrame(wiring3L1N, t));
        lineToLine.push_back(false);
        frames.push_back(model.liveFrame(wiring3L, t));
        lineToLine.push_back(true);
    }

    constexpr double kDeg = 3.14159265358979323846 / 180.0;

    std::set<int> wirings, voltSeqs, voltDecimals, currentUnits, pfUnits;
    bool negativeP = false, negativeQ = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Bytes& f = frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(f.size(), 196u);
        ASSERT_TRUE(crcOk(f));
        EXPECT_EQ(f[2], 191);
        ASSERT_TRUE(f[offWiring] == wiring3L1N || f[offWiring] == wiring3L);
        wirings.insert(f[offWiring]);
        const int vseq = f[offVoltageSequence];
        ASSERT_GE(vseq, 1);
        ASSERT_LE(vseq, 3);
        ASSERT_GE(f[offCurrentSequence], 1);
        ASSERT_LE(f[offCurrentSequence], 3);
        voltSeqs.insert(vseq);
        for (int off = offSignP1; off <= offSignQT; ++off) ASSERT_LE(f[off], 1);

        const Field hz = field16(f, keyFreq);
        EXPECT_EQ(hz.unit, ucHertz);
        EXPECT_EQ(hz.decimals, 2);
        EXPECT_NEAR(hz.real(), 50.0, 0.3);

        double pt = 0, qt = 0, st = 0, ampSum = 0;
        std::complex<double> neutral;
        for (int k = 0; k < 3; ++k) {
            const Field u = field16(f, keyU[k]);
            EXPECT_EQ(u.unit, ucVolt);
            voltDecimals.insert(u.decimals);
            if (lineToLine[i]) {
                EXPECT_NEAR(u.real(), k == 1 ? 0.0 : 230.0 * std::sqrt(3.0), 12.0);
            } else if (vseq == seqStatic && k == 2) {
                // A phase may be lost only when the sequence says static.
                EXPECT_LT(u.real(), 5.0);
            } else {
                EXPECT_NEAR(u.real(), 230.0, 12.0);
            }

            const Field cur = field16(f, keyI[k]);
            currentUnits.insert(cur.unit);
            double amps = cur.real();
            if (cur.unit == ucMilliAmp) {
                EXPECT_EQ(cur.decimals, 0);
                EXPECT_LT(cur.value, 1000u);
                amps /= 1000.0;
            } else {
                ASSERT_EQ(cur.unit, ucAmp);
                EXPECT_EQ(cur.decimals, 3);
                EXPECT_LT(amps, 40.0);
            }

            for (int key : {keyAngleUI[k], keyAngleUU[k], keyPhasorU[k], keyPhasorI[k]}) {
                const Field a = field16(f, key);
                EXPECT_EQ(a.unit, ucDegree) << "key " << key;
                EXPECT_EQ(a.decimals, 1) << "key " << key;
                EXPECT_LT(a.value, 3600u) << "key " << key;
            }
            const double phi = field16(f, keyAngleUI[k]).real();
            const double uPh = field16(f, keyPhasorU[k]).real();
            const double iPh = field16(f, keyPhasorI[k]).real();
            EXPECT_NEAR(std::remainder(uPh - iPh - phi, 360.0), 0.0, 0.21) << "phase " << k;
            if (vseq != seqStatic && !lineToLine[i]) {
                const double uu = field16(f, keyAngleUU[k]).real();
                EXPECT_NEAR(uu, vseq == seqPositive ? 120.0 : 240.0, 3.0) << "phase " << k;
            }
            if (lineToLine[i] && vseq == seqPositive && k == 0) {
                // Ucb leads Uab by 60 degrees; Ia and Ic sit 120 degrees apart like Ib and Ic.
                EXPECT_NEAR(field16(f, keyAngleU1U2).real(), 300.0, 3.0);
                EXPECT_NEAR(field16(f, keyAngleI1I2).real(), 240.0, 15.0);
            }

            const Field p = field32(f, keyP[k]), q = field32(f, keyQ[k]), s = field32(f, keyS[k]);
            for (const Field& w : {p, q, s}) {
                EXPECT_EQ(w.decimals, 4);
                EXPECT_EQ(w.unit, ucNone);
            }
            const double ps = f[offSignP[k]] ? -p.real() : p.real();
            const double qs = f[offSignQ[k]] ? -q.real() : q.real();
            negativeP |= ps < 0;
            negativeQ |= qs < 0;
            const double sTol = 0.003 * s.real() + 0.0003;
            EXPECT_NEAR(s.real(), u.real() * amps / 1000.0, sTol + 0.0005 * amps) << "S" << k;
            EXPECT_NEAR(ps, s.real() * std::cos(phi * kDeg), sTol + 0.0003) << "P" << k;
            EXPECT_NEAR(qs, s.real() * std::sin(phi * kDeg), sTol + 0.0003) << "Q" << k;

            const Field pf = field16(f, keyPF[k]);
            EXPECT_EQ(pf.decimals, 3);
            pfUnits.insert(pf.unit);
            ASSERT_TRUE(pf.unit == ucNone || pf.unit == ucNegative);
            if (s.real() > 0.1) {
                EXPECT_NEAR(pf.real(), std::fabs(ps) / s.real(), 0.003) << "PF" << k;
            }
            if (p.value > 0) {
                EXPECT_EQ(pf.unit == ucNegative, f[offSignP[k]] == 1) << "PF" << k;
            }
            pt += ps;
            qt += qs;
            st += s.real();
            neutral += std::polar(amps, iPh * kDeg);
            ampSum += amps;
        }
        const Field ptF = field32(f, keyPT), qtF = field32(f, keyQT), stF = field32(f, keyST);
        EXPECT_NEAR(f[offSignPT] ? -ptF.real() : ptF.real(), pt, 0.0003);
        EXPECT_NEAR(f[offSignQT] ? -qtF.real() : qtF.real(), qt, 0.0003);
        EXPECT_NEAR(stF.real(), st, 0.0003);
        const Field pft = field16(f, keyPFT);
        EXPECT_EQ(pft.decimals, 3);
        if (st > 0.1) {
            EXPECT_NEAR(pft.real(), std::fabs(pt) / st, 0.002);
        }

        const Field in = field16(f, keyIn);
        EXPECT_EQ(in.unit, ucAmp);
        EXPECT_EQ(in.decimals, 3);
        // Balanced currents nearly cancel, so the 0.1 degree steps of the phasors
        // weigh with the whole current.
        if (f[offWiring] == wiring3L) {
            EXPECT_EQ(in.value, 0u);
        } else {
            EXPECT_NEAR(in.real(), std::abs(neutral), 0.002 + 0.002 * ampSum);
        }
    }

    // The stored records show the instrument's variety, not one canned frame.
    EXPECT_EQ(wirings, (std::set<int>{wiring3L1N, wiring3L}));
    EXPECT_EQ(voltSeqs, (std::set<int>{seqPositive, seqInverse, seqStatic}));
    EXPECT_GT(voltDecimals.size(), 1u);
    EXPECT_EQ(currentUnits, (std::set<int>{ucMilliAmp, ucAmp}));
    EXPECT_EQ(pfUnits, (std::set<int>{ucNone, ucNegative}));
    EXPECT_TRUE(negativeP);
    EXPECT_TRUE(negativeQ);
}
