// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/TrendHistory.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the chart samples in a queue of fixed-size blocks and boils them down to one minimum and
// maximum per time slice. Appending fills the newest block, updates its summary for each series
// and drops blocks that are too old; reading takes a block's summary where the whole block falls
// into one slice and goes through its samples otherwise. Run numbers and NaN values, stored with
// the samples, later decide where the drawn line breaks. Times must not decrease, as the block
// search and the age limit rely on their order.
void widen(TrendHistory::Column& c, float min, float max) {
    if (std::isnan(min)) return;
    if (std::isnan(c.min) || min < c.min) c.min = min;
    if (std::isnan(c.max) || max > c.max) c.max = max;
}

}  // namespace

void TrendHistory::append(qint64 timeMs, const NumericReply& reply) {
    // Comes before a block is added, since lastTime reads the newest block's last sample and a
    // fresh block has none. A gap of exactly 6000 ms stays in the run; 6001 ms starts the next.
    if (!blocks_.empty() && (breakPending_ || timeMs - lastTime() > kGapMs)) ++run_;
    breakPending_ = false;
    if (blocks_.empty() || blocks_.back().count == kBlockSize) {
        blocks_.emplace_back();
        blocks_.back().firstNumber.fill(-1);
        blocks_.back().lastNumber.fill(-1);
    }
    Block& block = blocks_.back();
    const int i = block.count++;
    block.time[i] = timeMs;
    block.run[i] = run_;
    for (int s = 0; s < kSeriesCount; ++s) {
        const TrendSeries& series = kTrendSeries[s];
        const auto& v = reply[series.reading];
        // U1 and U3 each feed two series, one per wiring; the series of the other wiring gets NaN,
        // so the two kinds of voltage never mix.
        const bool held = (series.wiring < 0 || series.wiring == reply.wiring) &&
                          measuredIn(series.reading, reply.wiring);
        const float x =
            v && held ? static_cast<float>(v->toDouble()) : std::numeric_limits<float>::quiet_NaN();
        block.value[s][i] = x;
        widen(block.range[s], x, x);
        if (std::isnan(x)) continue;
        if (block.firstNumber[s] < 0) block.firstNumber[s] = static_cast<std::int8_t>(i);
        block.lastNumber[s] = static_cast<std::int8_t>(i);
    }
    // Whole blocks go once their newest sample is older than the time kept.
    while (blocks_.size() > 1 && blocks_.front().time[blocks_.front().count - 1] < timeMs - keepMs_)
        blocks_.pop_front();
}

void TrendHistory::columns(int series, qint64 from, qint64 to, std::span<Column> out) const {
    // Done before the early returns, so the caller gets empty columns rather than old contents.
    std::fill(out.begin(), out.end(), Column{});
    const qint64 n = static_cast<qint64>(out.size());
    if (n == 0 || to <= from || blocks_.empty()) return;
    from = std::max(from, lastTime() - keepMs_);
    if (to <= from) return;
    auto columnOf = [&](qint64 t) { return std::min(n - 1, (t - from) * n / (to - from)); };

    // The sample with a number before the next: its column and run, and whether a sample
    // without a number came after it.
    qint64 lastColumn = -1;
    std::uint32_t lastRun = 0;
    bool numberMissing = false;
    // A sample with a number at `time` in column c, of run `run`, after `missing` samples
    // without.
    auto add = [&](qint64 c, qint64 time, std::uint32_t run, bool missing, float min, float max) {
        // lastRun and numberMissing still describe the previous number here, so callers update
        // them only after add. Within one column there is nothing to join.
        if (lastColumn >= 0 && c != lastColumn && (run != lastRun || numberMissing || missing))
            out[c].breakBefore = true;
        // Must precede widen, which ends the NaN state that marks the first number.
        if (std::isnan(out[c].min)) out[c].firstTime = time;
        widen(out[c], min, max);
        lastColumn = c;
    };

    // The first block that reaches into the range.
    auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                      [&](const Block& b) { return b.time[b.count - 1] < from; });
    for (; block != blocks_.end() && block->time[0] < to; ++block) {
        const qint64 first = block->time[0], last = block->time[block->count - 1];
        if (first >= from && last < to && columnOf(first) == columnOf(last)) {
            const int firstNumber = block->firstNumber[series];
            const int lastNumber = block->lastNumber[series];
            if (firstNumber < 0) {
                numberMissing = true;
                continue;
            }
            // With numbers at samples 3 to 60 of 64, the leading gap breaks the line before this
            // block, and 60 < 63 below breaks it after.
            add(columnOf(first), block->time[firstNumber], block->run[firstNumber], firstNumber > 0,
                block->range[series].min, block->range[series].max);
            lastRun = block->run[lastNumber];
            numberMissing = lastNumber < block->count - 1;
            continue;
        }
        for (int i = 0; i < block->count; ++i) {
            const qint64 t = block->time[i];
            if (t < from || t >= to) continue;
            const float x = block->value[series][i];
            if (std::isnan(x)) {
                numberMissing = true;
                continue;
            }
            add(columnOf(t), t, block->run[i], false, x, x);
            lastRun = block->run[i];
            numberMissing = false;
        }
    }
}

qint64 TrendHistory::firstTime() const {
    const qint64 oldest = blocks_.empty() ? 0 : blocks_.front().time[0];
    // Blocks are dropped whole, so the front one may reach back past the time kept.
    return std::max(oldest, lastTime() - keepMs_);
}

qint64 TrendHistory::lastTime() const {
    return blocks_.empty() ? 0 : blocks_.back().time[blocks_.back().count - 1];
}

std::size_t TrendHistory::sampleCount() const {
    std::size_t n = 0;
    for (const Block& b : blocks_) n += b.count;
    return n;
}
