// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The readings of the trend charts over the last hours, in a bounded buffer of their own.
// A chart asks for the minimum and maximum of each pixel column, so the cost of a redraw
// depends on its width, not on the hours held.

#include <QtGlobal>
#include <array>
#include <deque>
#include <limits>
#include <span>

#include "meas/NumericReadings.h"

class TrendHistory {
  public:
    // The quantities a chart can show, in the order of kTrendSeries.
    static constexpr int kSeriesCount = 23;
    static constexpr qint64 kKeepMs = 24LL * 60 * 60 * 1000;

    struct Column {
        float min = std::numeric_limits<float>::quiet_NaN();  // NaN: no sample in the column
        float max = std::numeric_limits<float>::quiet_NaN();
    };

    explicit TrendHistory(qint64 keepMs = kKeepMs) : keepMs_(keepMs) {}

    // A reply received at `timeMs` (milliseconds since the epoch, not decreasing); samples
    // older than the time kept are dropped.
    void append(qint64 timeMs, const NumericReply& reply);

    // Minimum and maximum of `series` in each of out.size() equal slices of [from, to).
    void columns(int series, qint64 from, qint64 to, std::span<Column> out) const;

    bool empty() const { return blocks_.empty(); }
    qint64 firstTime() const;  // of the oldest sample held
    qint64 lastTime() const;
    std::size_t sampleCount() const;

  private:
    // Samples go in blocks that keep their own minimum and maximum, so a column spanning a
    // whole block reads two numbers instead of its samples.
    static constexpr int kBlockSize = 64;
    struct Block {
        int count = 0;
        std::array<qint64, kBlockSize> time{};
        std::array<std::array<float, kBlockSize>, kSeriesCount> value{};
        std::array<Column, kSeriesCount> range{};
    };

    qint64 keepMs_;
    std::deque<Block> blocks_;
};

struct TrendSeries {
    const char* name;  // "U1", "PT", "f"
    Reading reading;
    int phase;  // 1 to 3, or 0 for totals and the frequency
};

inline constexpr std::array<TrendSeries, TrendHistory::kSeriesCount> kTrendSeries{{
    {"U1", rdU1, 1},   {"U2", rdU2, 2},   {"U3", rdU3, 3},  {"I1", rdI1, 1},   {"I2", rdI2, 2},
    {"I3", rdI3, 3},   {"P1", rdP1, 1},   {"P2", rdP2, 2},  {"P3", rdP3, 3},   {"PT", rdPT, 0},
    {"Q1", rdQ1, 1},   {"Q2", rdQ2, 2},   {"Q3", rdQ3, 3},  {"QT", rdQT, 0},   {"S1", rdS1, 1},
    {"S2", rdS2, 2},   {"S3", rdS3, 3},   {"ST", rdST, 0},  {"PF1", rdPF1, 1}, {"PF2", rdPF2, 2},
    {"PF3", rdPF3, 3}, {"PFT", rdPFT, 0}, {"f", rdFreq, 0},
}};

// The quantities a chart shows together, on one axis.
struct TrendGroup {
    const char* title;  // "Voltages (V)"
    int first;          // index into kTrendSeries
    int count;
};

inline constexpr std::array<TrendGroup, 7> kTrendGroups{{
    {"Voltages (V)", 0, 3},
    {"Currents (A)", 3, 3},
    {"Active power (kW)", 6, 4},
    {"Reactive power (kvar)", 10, 4},
    {"Apparent power (kVA)", 14, 4},
    {"Power factors", 18, 4},
    {"Frequency (Hz)", 22, 1},
}};
