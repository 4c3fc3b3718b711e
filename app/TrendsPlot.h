// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the trends window draws for one group of quantities over a time range, made from the
// history alone: the lines broken where no reading came, and axes with round ticks.

#include <QList>
#include <QPointF>
#include <QString>

#include "meas/TrendHistory.h"

// Ticks on round values: `ticks` of them from `low` to `high`, `step` apart.
struct NiceScale {
    double low = 0;
    double high = 1;
    double step = 1;
    int ticks = 2;
};
// At most `maxTicks` ticks 1, 2 or 5 times a power of ten apart, covering [low, high].
NiceScale niceScale(double low, double high, int maxTicks);
// At most `maxTicks` ticks a round time apart (1 s, 2 s, 5 s ... 1 h ... 1 day), on round
// local times, covering [fromMs, toMs).
NiceScale niceTimeScale(qint64 fromMs, qint64 toMs, int maxTicks);

struct TrendLine {
    QString name;  // as the latest wiring names it
    int phase = 0;
    // In the legend: measured in the latest wiring, or holding samples in the range.
    bool shown = false;
    // Each drawn as one line; no line joins two runs.
    QList<QList<QPointF>> runs;
    // Samples alone in their run, each drawn as a dot at its own time.
    QList<QPointF> dots;
};

struct TrendPlot {
    QList<TrendLine> lines;
    NiceScale time;         // milliseconds since the epoch
    QString timeFormat;     // of the tick labels: "HH:mm:ss", "HH:mm", with the day if it changes
    QString timeTitle;      // the date or dates shown
    bool anyValue = false;  // false: the value axis keeps its range
    NiceScale value;
};

// The group `group` of kTrendGroups between `fromMs` and `toMs`, widened to round times, in
// `columns` pixel columns, for replies last measured in `wiring`.
TrendPlot plotTrends(const TrendHistory& history, int group, int wiring, qint64 fromMs, qint64 toMs,
                     int columns, int maxTimeTicks, int maxValueTicks);
