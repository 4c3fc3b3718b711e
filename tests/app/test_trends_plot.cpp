// SPDX-License-Identifier: GPL-3.0-or-later
// What the trends window draws, without a window: round ticks on both axes, the date with the
// time, lines broken where no reading came, and a single sample still shown.

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>

#include "app/TrendsPlot.h"
#include "protocol/FrameEncoder.h"
#include "tests/support/QtPrinters.h"

namespace {

NumericReply volts(std::uint16_t tenths, int wiring = MeasFrame::wiring3L1N) {
    RecBuffer rec{};
    putField16(rec, MeasFrame::keyU1, tenths, 1, MeasFrame::ucVolt);
    rec[MeasFrame::offWiring] = static_cast<std::uint8_t>(wiring);
    return decodeReply(rec);
}

qint64 at(int hour, int minute, int second, int day = 16) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

TEST(TrendsPlot, ValueTicksAreRoundAndCoverTheValues) {
    const struct {
        double low, high;
        int maxTicks;
        double first, last, step;
    } cases[] = {
        {228.3, 231.7, 6, 228, 232, 1},    {228.3, 231.7, 3, 228, 232, 2},
        {0.912, 0.987, 5, 0.9, 1.0, 0.05}, {-1.2, 3.4, 6, -2, 4, 2},
        {0, 48000, 6, 0, 50000, 10000},    {49.98, 50.02, 6, 49.98, 50.02, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " in " << c.maxTicks);
        const NiceScale s = niceScale(c.low, c.high, c.maxTicks);
        EXPECT_NEAR(s.low, c.first, 1e-9);
        EXPECT_NEAR(s.high, c.last, 1e-9);
        EXPECT_NEAR(s.step, c.step, 1e-12);
        EXPECT_LE(s.ticks, c.maxTicks);
        EXPECT_EQ(s.ticks, std::lround((s.high - s.low) / s.step) + 1);
    }
    // One value stands between ticks, not on the edge.
    const NiceScale one = niceScale(230, 230, 5);
    EXPECT_LT(one.low, 230);
    EXPECT_GT(one.high, 230);
}

TEST(TrendsPlot, TimeTicksFallOnRoundLocalTimes) {
    const struct {
        qint64 from, to;
        int maxTicks;
        qint64 first, last;
        qint64 stepMs;
    } cases[] = {
        {at(14, 3, 21), at(14, 8, 40), 7, at(14, 3, 0), at(14, 9, 0), 60'000},
        {at(14, 3, 21), at(14, 3, 52), 8, at(14, 3, 20), at(14, 3, 55), 5'000},
        {at(14, 3, 21), at(14, 3, 21) + 1, 8, at(14, 3, 21), at(14, 3, 22), 1'000},
        {at(9, 40, 0), at(21, 5, 0), 8, at(8, 0, 0), at(22, 0, 0), 2 * 3'600'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QDateTime::fromMSecsSinceEpoch(c.from).toString().toStdString());
        const NiceScale s = niceTimeScale(c.from, c.to, c.maxTicks);
        EXPECT_EQ(qint64(s.low), c.first);
        EXPECT_EQ(qint64(s.high), c.last);
        EXPECT_EQ(qint64(s.step), c.stepMs);
        EXPECT_LE(s.ticks, c.maxTicks);
    }
}

TEST(TrendsPlot, TheTimeAxisTellsTheDate) {
    TrendHistory history;
    history.append(at(23, 50, 0), volts(2300));
    TrendPlot plot = plotTrends(history, 0, 0, at(23, 50, 0), at(23, 55, 0), 400, 6, 6);
    EXPECT_EQ(plot.timeTitle, "2026-12-16");
    EXPECT_EQ(plot.timeFormat, "HH:mm");
    plot = plotTrends(history, 0, 0, at(23, 50, 0), at(0, 10, 0, 17), 400, 6, 6);
    EXPECT_EQ(plot.timeTitle, "2026-12-16 to 2026-12-17");
    EXPECT_EQ(plot.timeFormat, "MM-dd HH:mm");
    plot = plotTrends(history, 0, 0, at(23, 50, 0), at(23, 50, 20), 400, 6, 6);
    EXPECT_EQ(plot.timeFormat, "HH:mm:ss");
}

// The lines break where the live readings stopped and across a silence of more than three
// poll periods; a lone sample has no line but a dot, at its own time whatever the columns.
TEST(TrendsPlot, RunsBreakWhereNoReadingCame) {
    TrendHistory history;
    const qint64 t0 = at(14, 0, 0);
    for (int s = 0; s < 60; s += 2) history.append(t0 + s * 1000, volts(2300 + s));
    history.breakLine();  // the records view
    for (int s = 62; s < 120; s += 2) history.append(t0 + s * 1000, volts(2300 + s));
    for (int s = 160; s < 200; s += 2) history.append(t0 + s * 1000, volts(2300 + s));  // silence
    history.append(t0 + 230'321, volts(2400));

    // Columns of a second: the lone sample's is centred 179 ms after it.
    const TrendPlot plot = plotTrends(history, 0, 0, t0, t0 + 240'000, 240, 6, 6);
    const TrendLine& u1 = plot.lines[0];
    EXPECT_EQ(u1.name, "U1");
    ASSERT_EQ(u1.runs.size(), 3);
    EXPECT_EQ(u1.runs[0].size(), 30);
    EXPECT_EQ(u1.runs[1].size(), 29);
    EXPECT_EQ(u1.runs[2].size(), 20);
    EXPECT_EQ(u1.dots, (QList<QPointF>{{double(t0 + 230'321), 240.0}}));
    EXPECT_LT(u1.runs[0].last().x(), t0 + 60'000);
    EXPECT_GE(u1.runs[1].first().x(), t0 + 60'000);
    EXPECT_TRUE(plot.anyValue);
    EXPECT_LE(plot.value.low, 230.0);
    EXPECT_GE(plot.value.high, 240.0);

    // Zoomed into a single sample: it is still there, with a value range around it.
    const TrendPlot one = plotTrends(history, 0, 0, t0 + 230'000, t0 + 230'500, 500, 6, 6);
    EXPECT_TRUE(one.lines[0].runs.isEmpty());
    EXPECT_EQ(one.lines[0].dots, u1.dots);
    // A run of two samples in one column keeps its line, from the lower to the higher.
    history.append(t0 + 236'000, volts(2410));
    const TrendPlot wide = plotTrends(history, 0, 0, t0, t0 + 240'000, 10, 6, 6);
    EXPECT_TRUE(wide.lines[0].dots.isEmpty());
    EXPECT_LT(one.value.low, 240.0);
    EXPECT_GT(one.value.high, 240.0);
}

// Line-to-line and phase voltages never share a legend; the currents are named as the
// latest wiring names them, and what it does not measure leaves the legend when it has no
// samples in the range.
TEST(TrendsPlot, LegendsFollowTheWiring) {
    TrendHistory history;
    const qint64 t0 = at(14, 0, 0);
    history.append(t0, volts(2300, MeasFrame::wiring3L));
    auto legend = [&](int group, int wiring) {
        QStringList shown;
        for (const TrendLine& line :
             plotTrends(history, group, wiring, t0, t0 + 10'000, 100, 6, 6).lines)
            if (line.shown) shown << line.name;
        return shown.join(' ');
    };
    EXPECT_EQ(legend(0, MeasFrame::wiring3L), "Uab Ucb");
    EXPECT_EQ(legend(1, MeasFrame::wiring3L), "Ia Ic");
    EXPECT_EQ(legend(2, MeasFrame::wiring3L), "P1 P3 PT");
    history.append(t0 + 2000, volts(2300, MeasFrame::wiring3L1N));
    EXPECT_EQ(legend(0, MeasFrame::wiring3L1N), "U1 U2 U3 Uab Ucb") << "they hold a sample";
    EXPECT_EQ(legend(1, MeasFrame::wiring3L1N), "I1 I2 I3");
}

}  // namespace
