// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/TrendHistory.h"

#include <algorithm>
#include <cmath>

namespace {

void widen(TrendHistory::Column& c, float min, float max) {
    if (std::isnan(min)) return;
    if (std::isnan(c.min) || min < c.min) c.min = min;
    if (std::isnan(c.max) || max > c.max) c.max = max;
}

}  // namespace

void TrendHistory::append(qint64 timeMs, const NumericReply& reply) {
    if (blocks_.empty() || blocks_.back().count == kBlockSize) blocks_.emplace_back();
    Block& block = blocks_.back();
    const int i = block.count++;
    block.time[i] = timeMs;
    for (int s = 0; s < kSeriesCount; ++s) {
        const auto& v = reply[kTrendSeries[s].reading];
        const float x =
            v ? static_cast<float>(v->toDouble()) : std::numeric_limits<float>::quiet_NaN();
        block.value[s][i] = x;
        widen(block.range[s], x, x);
    }
    // Whole blocks go once their newest sample is older than the time kept.
    while (blocks_.size() > 1 && blocks_.front().time[blocks_.front().count - 1] < timeMs - keepMs_)
        blocks_.pop_front();
}

void TrendHistory::columns(int series, qint64 from, qint64 to, std::span<Column> out) const {
    std::fill(out.begin(), out.end(), Column{});
    const qint64 n = static_cast<qint64>(out.size());
    if (n == 0 || to <= from || blocks_.empty()) return;
    from = std::max(from, lastTime() - keepMs_);
    if (to <= from) return;
    auto columnOf = [&](qint64 t) { return std::min(n - 1, (t - from) * n / (to - from)); };

    // The first block that reaches into the range.
    auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                      [&](const Block& b) { return b.time[b.count - 1] < from; });
    for (; block != blocks_.end() && block->time[0] < to; ++block) {
        const qint64 first = block->time[0], last = block->time[block->count - 1];
        if (first >= from && last < to && columnOf(first) == columnOf(last)) {
            widen(out[columnOf(first)], block->range[series].min, block->range[series].max);
            continue;
        }
        for (int i = 0; i < block->count; ++i) {
            const qint64 t = block->time[i];
            if (t < from || t >= to) continue;
            const float x = block->value[series][i];
            widen(out[columnOf(t)], x, x);
        }
    }
}

qint64 TrendHistory::firstTime() const {
    const qint64 oldest = blocks_.empty() ? 0 : blocks_.front().time[0];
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
