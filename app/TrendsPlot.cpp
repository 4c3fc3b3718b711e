// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrendsPlot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// All times here are milliseconds, the unit of the epoch times that the plot and its axis work in.
constexpr qint64 kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;
// In ascending order, because niceTimeScale takes the first step that fits. Each one divides a day
// evenly, so the ticks fall on the same clock times every day.
constexpr qint64 kTimeSteps[] = {
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   24 * kHour,
};

// Rounds down to a multiple of `step` counted in local time, then goes back to UTC. Integer
// division cuts toward zero, so a negative time is first moved down: local -1 with step 1000 gives
// -1000, not 0.
qint64 floorTo(qint64 t, qint64 step, qint64 offset) {
    const qint64 local = t + offset;
    return (local >= 0 ? local / step : (local - step + 1) / step) * step - offset;
}

}  // namespace

// Tries steps from the smallest possible upward until the range, rounded outward to whole steps,
// fits the ticks. For 0.3 to 9.2 and 6 ticks, raw is 1.78, so step 2 gives 0 to 10 with 6 ticks.
NiceScale niceScale(double low, double high, int maxTicks) {
    maxTicks = std::max(maxTicks, 2);
    if (!(high > low)) {
        // One value: a range around it, so that it stands between two ticks.
        const double pad = std::max(std::fabs(low) * 0.01, 0.001);
        // A single value of 230 gets 2.3 on either side. The minimum of 0.001 keeps the range open
        // at zero, where the logarithm below would otherwise get 0.
        low -= pad;
        high += pad;
    }
    const double raw = (high - low) / (maxTicks - 1);
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The first step not below `raw` can still need a tick too many, as both ends are rounded
    // outward: 0.9 to 10.1 with 6 ticks needs 7 at step 2, so step 5 is taken.
    for (;; power *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * power;
            if (step < raw) continue;
            // A value on a tick stays on it whatever the rounding of the division.
            const double first = std::floor(low / step + 1e-9) * step;
            const double last = std::ceil(high / step - 1e-9) * step;
            const int ticks = static_cast<int>(std::lround((last - first) / step)) + 1;
            if (ticks <= maxTicks) return {first, last, step, ticks};
        }
    }
}

// The end is exclusive, hence `toMs - 1`: a range ending right on a tick gets no further step. One
// minute from 14:03:00 with 7 ticks allowed takes 10 s steps and ends at 14:04:00.
NiceScale niceTimeScale(qint64 fromMs, qint64 toMs, int maxTicks) {
    maxTicks = std::max(maxTicks, 2);
    toMs = std::max(toMs, fromMs + 1);
    const qint64 offset =
        QDateTime::fromMSecsSinceEpoch(fromMs).offsetFromUtc() * kSecond;  // round local times
    // The one-day step stands when no step in the table keeps within `maxTicks`.
    qint64 step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (const qint64 s : kTimeSteps) {
        if ((floorTo(toMs - 1, s, offset) + s - floorTo(fromMs, s, offset)) / s + 1 <= maxTicks) {
            step = s;
            break;
        }
    }
    const qint64 first = floorTo(fromMs, step, offset);
    const qint64 last = floorTo(toMs - 1, step, offset) + step;
    return {double(first), double(last), double(step), int((last - first) / step) + 1};
}

TrendPlot plotTrends(const TrendHistory& history, int group, int wiring, qint64 fromMs, qint64 toMs,
                     int columns, int maxTimeTicks, int maxValueTicks) {
    TrendPlot plot;
    // The axis comes first: the history is read over its widened range, so that the lines reach
    // the outer ticks.
    plot.time = niceTimeScale(fromMs, toMs, maxTimeTicks);
    const qint64 from = qint64(plot.time.low), to = qint64(plot.time.high);
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(from).date();
    // `to` is exclusive, so a range that ends at midnight does not count the next day.
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(to - 1).date();
    const QString day = QStringLiteral("yyyy-MM-dd");
    plot.timeTitle = firstDay == lastDay ? firstDay.toString(day)
                                         : QCoreApplication::translate("TrendsPlot", "%1 to %2")
                                               .arg(firstDay.toString(day), lastDay.toString(day));
    plot.timeFormat =
        plot.time.step < kMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    if (firstDay != lastDay) plot.timeFormat.prepend(QStringLiteral("MM-dd "));

    columns = std::max(columns, 1);
    std::vector<TrendHistory::Column> slices(columns);
    const double slice = double(to - from) / columns;
    // Starting the wrong way round lets the first value replace both; if they are still crossed at
    // the end, no line had a value.
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    const TrendGroup& g = kTrendGroups[group];
    for (int i = 0; i < g.count; ++i) {
        const int s = g.first + i;
        const TrendSeries& series = kTrendSeries[s];
        TrendLine line;
        line.name = series.name(wiring);
        line.phase = series.phase;
        history.columns(s, from, to, slices);
        // A run of one point has no line: it goes to the dots, at its sample's time.
        auto closeRun = [&](qint64 firstTime) {
            if (!line.runs.isEmpty() && line.runs.last().size() == 1)
                line.dots.append(QPointF(double(firstTime), line.runs.takeLast().first().y()));
        };
        qint64 runTime = 0;
        for (int c = 0; c < columns; ++c) {
            const auto& [min, max, breakBefore, firstTime] = slices[c];
            // NaN marks a column without samples. It does not end the run: only `breakBefore` on a
            // later column does, so samples sparser than the pixels stay joined.
            if (std::isnan(min)) continue;
            if (line.runs.isEmpty() || breakBefore) {
                closeRun(runTime);
                line.runs.append(QList<QPointF>());
                runTime = firstTime;
            }
            const double x = from + (c + 0.5) * slice;
            line.runs.last().append(QPointF(x, min));
            // Both extremes at the same x draw a vertical stroke, so a short peak survives however
            // many samples share the column.
            if (max != min) line.runs.last().append(QPointF(x, max));
            low = std::min(low, min);
            high = std::max(high, max);
        }
        // No break follows the last run, so it is closed here; otherwise a lone last sample would
        // stay a line of one point.
        closeRun(runTime);
        const bool measured =
            (series.wiring < 0 || series.wiring == wiring) && measuredIn(series.reading, wiring);
        line.shown = measured || !line.runs.isEmpty() || !line.dots.isEmpty();
        plot.lines.append(line);
    }
    plot.anyValue = low <= high;
    if (plot.anyValue) plot.value = niceScale(low, high, maxValueTicks);
    return plot;
}
