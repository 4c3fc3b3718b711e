// SPDX-License-Identifier: GPL-3.0-or-later
// The trend history: min and max per column agree with a plain scan of the samples, whatever
// mix of whole blocks and single samples a column covers; old samples go after the time kept.

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <vector>

#include "MeasTestSupport.h"
#include "meas/PhasorDiagram.h"
#include "meas/TrendHistory.h"

using namespace MeasFrame;

namespace {

NumericReply voltsReply(std::uint16_t tenthsOfVolt) {
    RecBuffer rec{};
    putField16(rec, keyU1, tenthsOfVolt, 1, ucVolt);
    putField16(rec, keyU2, 0, 4, ucVolt);  // no number: a gap in U2
    return decodeReply(rec);
}

TEST(TrendHistory, ColumnsHoldTheMinimumAndMaximumOfTheirSamples) {
    TrendHistory history;
    std::vector<std::pair<qint64, float>> samples;
    const qint64 start = 1'700'000'000'000;
    for (int i = 0; i < 1000; ++i) {
        // Uneven spacing, values going up and down.
        const qint64 t = start + i * 1000 + (i % 7) * 90;
        const auto tenths = static_cast<std::uint16_t>(2300 + (i * 37) % 101);
        history.append(t, voltsReply(tenths));
        samples.push_back({t, tenths / 10.0f});
    }
    for (const auto& [from, to, width] :
         {std::tuple{start, start + 1'000'000, 7}, std::tuple{start + 12'345, start + 400'000, 300},
          std::tuple{start - 5000, start + 2'000'000, 1000},
          std::tuple{start + 500'000, start + 500'500, 3}}) {
        SCOPED_TRACE(testing::Message() << from - start << ".." << to - start << " in " << width);
        std::vector<TrendHistory::Column> got(width);
        history.columns(0, from, to, got);
        std::vector<TrendHistory::Column> want(width);
        for (const auto& [t, v] : samples) {
            if (t < from || t >= to) continue;
            auto& c = want[(t - from) * width / (to - from)];
            if (std::isnan(c.min) || v < c.min) c.min = v;
            if (std::isnan(c.max) || v > c.max) c.max = v;
        }
        for (int c = 0; c < width; ++c) {
            if (std::isnan(want[c].min)) {
                EXPECT_TRUE(std::isnan(got[c].min)) << c;
                continue;
            }
            EXPECT_EQ(got[c].min, want[c].min) << c;
            EXPECT_EQ(got[c].max, want[c].max) << c;
        }
        // U2 had no number in any reply.
        history.columns(1, from, to, got);
        for (const auto& c : got) EXPECT_TRUE(std::isnan(c.min));
    }
}

TEST(TrendHistory, KeepsOnlyTheTimeItHolds) {
    const qint64 keep = 60'000;
    TrendHistory history(keep);
    for (int s = 0; s <= 600; ++s) history.append(s * 1000LL, voltsReply(2300));
    EXPECT_EQ(history.lastTime(), 600'000);
    EXPECT_EQ(history.firstTime(), 540'000);
    // Samples beyond the kept time are gone or never shown.
    EXPECT_LE(history.sampleCount(), 61u + 64u);
    std::vector<TrendHistory::Column> columns(10);
    history.columns(0, 0, 540'000, columns);
    for (const auto& c : columns) EXPECT_TRUE(std::isnan(c.min));
}

TEST(PhasorDiagram, ArrowsOfTheWiringScaledToTheLargest) {
    RecBuffer rec{};
    putField16(rec, keyU1, 2300, 1, ucVolt);
    putField16(rec, keyU2, 1150, 1, ucVolt);
    putField16(rec, keyU3, 2300, 1, ucVolt);
    putField16(rec, keyI1, 500, 0, ucMilliAmp);
    putField16(rec, keyI2, 1000, 3, ucAmp);
    putField16(rec, keyI3, 601, 0, ucAmp);
    putField16(rec, keyPhasorU2, 2400, 1, ucDegree);
    putField16(rec, keyPhasorI3, 1234, 4, ucDegree);  // no number: not drawn
    std::vector<PhasorArrow> arrows = phasorArrows(decodeReply(rec));
    ASSERT_EQ(arrows.size(), 5u);
    EXPECT_EQ(arrows[1].label, "U2");
    EXPECT_DOUBLE_EQ(arrows[1].length, 0.5);
    EXPECT_DOUBLE_EQ(arrows[1].angleDeg, 240.0);
    // Currents against the largest current, 601 A, drawn at 0.7 of the radius.
    EXPECT_NEAR(arrows[3].length, 0.7 * 0.5 / 601, 1e-12);

    rec[offWiring] = wiring3L;
    putField16(rec, keyPhasorI3, 1200, 1, ucDegree);
    arrows = phasorArrows(decodeReply(rec));
    QStringList labels;
    for (const PhasorArrow& a : arrows) labels << a.label;
    EXPECT_EQ(labels, (QStringList{"U1", "U3", "I1", "I3"}));
}

}  // namespace
