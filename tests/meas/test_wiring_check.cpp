// The wiring check over the simulator's sites: each miswire gives its findings and nothing
// else, the fault-free site none, in both wirings, over several sites and moments.

#include <gtest/gtest.h>

#include "InstrumentModel.h"
#include "MeasTestSupport.h"
#include "meas/WiringCheck.h"

using namespace MeasFrame;
using Sim::Miswire;

namespace {

const QString kU3Missing =
    "U3 is missing (below 10 % of the largest voltage): check its lead and fuse.";
const QString kInverse =
    "The voltage sequence is inverse: swap two voltage leads (the clamps are checked once it is "
    "positive).";
const QString kI2Reversed = "Clamp I2 may face the wrong way, or phase 2 feeds power back.";
const QString kI1OnL2 = "Clamp I1 sits on the conductor of phase 2.";
const QString kCurrentsSwapped =
    "The current sequence is inverse but the voltage sequence is positive: two current clamps "
    "are swapped.";
const QString kP3Negative =
    "P3 is negative while the other phases' active power is positive: phase 3 feeds power back, "
    "or clamp I3 faces the wrong way.";

RecBuffer buffer(const Sim::Frame& frame) {
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return rec;
}

TEST(WiringCheck, EachMiswireOfTheSimulatorGivesItsFindings) {
    const struct {
        Miswire miswire;
        WiringCode wiring;
        QStringList findings;
    } cases[] = {
        {Miswire::none, wiring3L1N, {}},
        {Miswire::reversedI2, wiring3L1N, {kI2Reversed}},
        {Miswire::swappedU2U3, wiring3L1N, {kInverse}},
        {Miswire::missingU3, wiring3L1N, {kU3Missing}},
        {Miswire::i1OnL2, wiring3L1N, {kI1OnL2}},
        {Miswire::none, wiring3L, {}},
        // The three-wire wiring measures no I2.
        {Miswire::reversedI2, wiring3L, {}},
        {Miswire::swappedU2U3, wiring3L, {kInverse}},
        {Miswire::missingU3, wiring3L, {kU3Missing}},
        {Miswire::i1OnL2, wiring3L, {kI1OnL2}},
    };
    for (const auto& c : cases) {
        for (std::uint64_t seed : {1, 2, 7, 42}) {
            const Sim::InstrumentModel model({.seed = seed, .miswire = c.miswire});
            for (double second : {0.0, 30.0, 61.0}) {
                SCOPED_TRACE(testing::Message()
                             << "miswire " << int(c.miswire) << " wiring " << int(c.wiring)
                             << " seed " << seed << " at " << second << " s");
                const WiringCheck check =
                    checkWiring(decodeReply(buffer(model.liveFrame(c.wiring, second))));
                EXPECT_EQ(check.findings, c.findings);
            }
        }
    }
}

// Hand-made replies for what the simulator does not send: an inverse current sequence alone,
// absent readings, a current too small to place, a phase feeding back with no current angle.
TEST(WiringCheck, HandMadeReplies) {
    RecBuffer rec{};
    rec[offVoltageSequence] = seqPositive;
    rec[offCurrentSequence] = seqPositive;
    const int angles[] = {0, 2400, 1200};
    for (int k = 0; k < 3; ++k) {
        putField16(rec, keyU[k], 2300, 1, ucVolt);
        putField16(rec, keyI[k], 5000, 3, ucAmp);
        putField16(rec, keyPhasorU[k], angles[k], 1, ucDegree);
        putField16(rec, keyPhasorI[k], angles[k], 1, ucDegree);
        putField32(rec, keyP[k], 11500, 4, ucNone);
    }
    EXPECT_EQ(checkWiring(decodeReply(rec)).findings, QStringList{});
    // The instrument says the currents run the other way: swapped clamps it cannot place.
    rec[offCurrentSequence] = seqInverse;
    EXPECT_EQ(checkWiring(decodeReply(rec)).findings, QStringList{kCurrentsSwapped});
    rec[offCurrentSequence] = seqPositive;

    // U1 over range is there, not missing; I2 too small to place even when pointing elsewhere.
    putField16(rec, keyU1, 601, 0, ucVolt);
    putField16(rec, keyI2, 20, 0, ucMilliAmp);
    putField16(rec, keyPhasorI2, 600, 1, ucDegree);
    WiringCheck check = checkWiring(decodeReply(rec));
    EXPECT_EQ(check.findings, QStringList{});
    EXPECT_FALSE(check.voltageUnbalance.has_value());  // no number for U1
    ASSERT_TRUE(check.currentUnbalance.has_value());
    // Mean (5 + 0.02 + 5) / 3: I2 is 99.4 % below it.
    EXPECT_NEAR(*check.currentUnbalance, 100.0 * (10.02 / 3 - 0.02) / (10.02 / 3), 1e-9);

    // Phase 3 feeds back and its current's angle is unknown: the power sign names it.
    rec[offSignP3] = 1;
    putField16(rec, keyPhasorI3, 1200, 4, ucDegree);
    EXPECT_EQ(checkWiring(decodeReply(rec)).findings, QStringList{kP3Negative});
    // With the angle known (300 degrees, opposite U3) the clamp finding says it once.
    putField16(rec, keyPhasorI3, 3000, 1, ucDegree);
    EXPECT_EQ(checkWiring(decodeReply(rec)).findings,
              QStringList{"Clamp I3 may face the wrong way, or phase 3 feeds power back."});
}

}  // namespace
