// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The readings of the trend charts over the last hours, in a bounded buffer of their own.
// A chart asks for the minimum and maximum of each pixel column, so the cost of a redraw
// depends on its width, not on the hours held.
//
// The samples fall into runs: a line is drawn only within a run, so that a time without
// readings never looks measured. A run ends where the live readings stopped (breakLine) or
// where the next reply came more than kGapMs after the one before.

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <span>

#include "meas/NumericReadings.h"

class TrendHistory {
  public:
    // The quantities a chart can show, in the order of kTrendSeries.
    static constexpr int kSeriesCount = 25;
    static constexpr qint64 kKeepMs = 24LL * 60 * 60 * 1000;
    // Three periods of the live poll, which asks for the readings every other second.
    static constexpr qint64 kGapMs = 3 * 2000;

    struct Column {
        float min = std::numeric_limits<float>::quiet_NaN();  // NaN: no sample in the column
        float max = std::numeric_limits<float>::quiet_NaN();
        // The line does not join this column to the one with samples before it: no reading
        // came in between, or a sample there had no number.
        bool breakBefore = false;
        qint64 firstTime = 0;  // of its first sample with a number
    };

    explicit TrendHistory(qint64 keepMs = kKeepMs) : keepMs_(keepMs) {}

    // A reply received at `timeMs` (milliseconds since the epoch, not decreasing); samples
    // older than the time kept are dropped.
    void append(qint64 timeMs, const NumericReply& reply);
    // The live readings stopped: the next sample starts a new run.
    void breakLine() { breakPending_ = true; }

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
        std::array<std::uint32_t, kBlockSize> run{};
        std::array<std::array<float, kBlockSize>, kSeriesCount> value{};
        std::array<Column, kSeriesCount> range{};
        // Per series, the first and last sample with a number; -1 for none.
        std::array<std::int8_t, kSeriesCount> firstNumber{}, lastNumber{};
    };

    qint64 keepMs_;
    std::deque<Block> blocks_;
    std::uint32_t run_ = 0;
    bool breakPending_ = false;
};

struct TrendSeries {
    Reading reading;
    int phase;  // 1 to 3, or 0 for totals and the frequency
    // The wiring whose replies the series holds; -1: both, named after the latest wiring.
    // Line-to-line and phase voltages are kept apart.
    int wiring;
    // Its name in the legend, for a reply of `latestWiring`.
    QString name(int latestWiring) const {
        return readingName(reading, wiring < 0 ? latestWiring : wiring);
    }
};

inline constexpr std::array<TrendSeries, TrendHistory::kSeriesCount> kTrendSeries{{
    {rdU1, 1, MeasFrame::wiring3L1N},
    {rdU2, 2, MeasFrame::wiring3L1N},
    {rdU3, 3, MeasFrame::wiring3L1N},
    {rdU1, 1, MeasFrame::wiring3L},
    {rdU3, 3, MeasFrame::wiring3L},
    {rdI1, 1, -1},
    {rdI2, 2, -1},
    {rdI3, 3, -1},
    {rdP1, 1, -1},
    {rdP2, 2, -1},
    {rdP3, 3, -1},
    {rdPT, 0, -1},
    {rdQ1, 1, -1},
    {rdQ2, 2, -1},
    {rdQ3, 3, -1},
    {rdQT, 0, -1},
    {rdS1, 1, -1},
    {rdS2, 2, -1},
    {rdS3, 3, -1},
    {rdST, 0, -1},
    {rdPF1, 1, -1},
    {rdPF2, 2, -1},
    {rdPF3, 3, -1},
    {rdPFT, 0, -1},
    {rdFreq, 0, -1},
}};

// The quantities a chart shows together, on one axis.
struct TrendGroup {
    const char* title;  // "Voltages (V)"; the window shows it translated
    int first;          // index into kTrendSeries
    int count;
};

inline constexpr std::array<TrendGroup, 7> kTrendGroups{{
    {QT_TRANSLATE_NOOP("TrendGroup", "Voltages (V)"), 0, 5},
    {QT_TRANSLATE_NOOP("TrendGroup", "Currents (A)"), 5, 3},
    {QT_TRANSLATE_NOOP("TrendGroup", "Active power (kW)"), 8, 4},
    {QT_TRANSLATE_NOOP("TrendGroup", "Reactive power (kvar)"), 12, 4},
    {QT_TRANSLATE_NOOP("TrendGroup", "Apparent power (kVA)"), 16, 4},
    {QT_TRANSLATE_NOOP("TrendGroup", "Power factors"), 20, 4},
    {QT_TRANSLATE_NOOP("TrendGroup", "Frequency (Hz)"), 24, 1},
}};
