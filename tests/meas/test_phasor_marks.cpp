// SPDX-License-Identifier: GPL-3.0-or-later
// What a finding points at in the phasor diagram, for every miswiring korvane-sim knows and in
// both wirings: the arrows it names, and a place for each that is where the phasor reads on the
// same site wired right.

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "InstrumentModel.h"
#include "MeasTestSupport.h"
#include "meas/PhasorDiagram.h"
#include "meas/WiringCheck.h"

namespace {

using MeasFrame::wiring3L;
using MeasFrame::wiring3L1N;
using MeasFrame::WiringCode;
using Sim::Miswire;

NumericReply simulated(Miswire miswire, WiringCode wiring, double second) {
    // One load angle on every phase, so that a clamp's place on its own conductor is known
    // from where it reads on another.
    const Sim::InstrumentModel model({.miswire = miswire, .load = Sim::Load::balanced});
    const Sim::Frame frame = model.liveFrame(wiring, second);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

double angleBetween(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

TEST(FindingMarks, NameTheArrowsAndPlaceThemWhereTheWiringPutsThem) {
    const struct {
        Miswire miswire;
        WiringCode wiring;
        QStringList named;   // over all findings
        QStringList placed;  // by the likely placement where several fit and evidence ranks one
    } cases[] = {
        // A placement that fits as well moves the other clamps: they are named too. Nothing
        // makes either likelier: none is drawn in place.
        {Miswire::reversedI2, wiring3L1N, {"I1", "I2", "I3"}, {}},
        {Miswire::swappedU2U3, wiring3L1N, {"U2", "U3"}, {"U2", "U3"}},
        {Miswire::swappedU2U3, wiring3L, {"Uab", "Ucb"}, {"Uab", "Ucb"}},
        {Miswire::missingU3, wiring3L1N, {"U3"}, {"U3"}},
        {Miswire::missingU3, wiring3L, {"Ucb"}, {"Ucb"}},
        {Miswire::i1OnL2, wiring3L1N, {"I1", "I2", "I3"}, {"I1"}},
        {Miswire::i1OnL2, wiring3L, {"Ia", "Ic"}, {}},
        {Miswire::u3OnL2, wiring3L1N, {"U2", "U3"}, {"U2", "U3"}},
        {Miswire::u3OnL2, wiring3L, {"Ucb"}, {"Ucb"}},
        {Miswire::swappedU1N, wiring3L1N, {"U1"}, {"U1"}},
        {Miswire::openU2, wiring3L1N, {"U2"}, {"U2"}},
        {Miswire::openU2, wiring3L, {"Uab", "Ucb"}, {"Uab", "Ucb"}},
        {Miswire::clampsRotated, wiring3L1N, {"I1", "I2", "I3"}, {}},
        {Miswire::clampsRotated, wiring3L, {"Ia", "Ic"}, {}},
        {Miswire::clampsReversed, wiring3L1N, {"I1", "I2", "I3"}, {}},
        {Miswire::clampsReversed, wiring3L, {"Ia", "Ic"}, {}},
    };
    for (const auto& c : cases)
        for (double second : {3.0, 40.0}) {
            SCOPED_TRACE(testing::Message() << "miswire " << int(c.miswire) << " wiring "
                                            << int(c.wiring) << " at " << second << " s");
            const NumericReply reply = simulated(c.miswire, c.wiring, second);
            const std::vector<PhasorArrow> right =
                phasorArrows(simulated(Miswire::none, c.wiring, second));
            const WiringCheck check = checkWiring(reply);
            ASSERT_FALSE(check.findings.empty());
            QStringList named, placed;
            for (const Finding& f : check.findings) {
                SCOPED_TRACE(f.text.toStdString());
                const FindingMarks marks = findingMarks(f, reply);
                for (const QString& label : marks.named)
                    if (!named.contains(label)) named << label;
                for (const PhasorArrow& a : marks.expected) {
                    SCOPED_TRACE(a.label.toStdString());
                    placed << a.label;
                    EXPECT_TRUE(std::ranges::find(marks.named, a.label) != marks.named.end());
                    const auto truth = std::ranges::find(right, a.label, &PhasorArrow::label);
                    ASSERT_NE(truth, right.end());
                    EXPECT_LT(angleBetween(a.angleDeg, truth->angleDeg), 3.0)
                        << a.angleDeg << " for " << truth->angleDeg;
                    EXPECT_GT(a.length, 0.3);
                    EXPECT_LE(a.length, 1.0);
                    EXPECT_EQ(a.voltage, truth->voltage);
                    EXPECT_EQ(a.phase, truth->phase);
                }
            }
            named.sort();
            placed.sort();
            EXPECT_EQ(named, c.named);
            EXPECT_EQ(placed, c.placed);
        }
}

}  // namespace
