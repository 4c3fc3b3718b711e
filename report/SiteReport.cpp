// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/SiteReport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <tuple>

namespace Report {

// clang-format off
const std::array<QuantityInfo, kQuantityCount> kQuantities{{
    {nullptr, rdU1, true, "V"},
    {nullptr, rdU2, true, "V"},
    {nullptr, rdU3, true, "V"},
    {nullptr, rdI1, true, "A"},
    {nullptr, rdI2, true, "A"},
    {nullptr, rdI3, true, "A"},
    {nullptr, rdP1, false, "kW"},
    {nullptr, rdP2, false, "kW"},
    {nullptr, rdP3, false, "kW"},
    {nullptr, rdPT, false, "kW"},
    {nullptr, rdQ1, false, "kvar"},
    {nullptr, rdQ2, false, "kvar"},
    {nullptr, rdQ3, false, "kvar"},
    {nullptr, rdQT, false, "kvar"},
    {nullptr, rdS1, false, "kVA"},
    {nullptr, rdS2, false, "kVA"},
    {nullptr, rdS3, false, "kVA"},
    {nullptr, rdST, false, "kVA"},
    {nullptr, rdPF1, false, ""},
    {nullptr, rdPF2, false, ""},
    {nullptr, rdPF3, false, ""},
    {nullptr, rdPFT, false, ""},
    {nullptr, rdFreq, false, "Hz"},
    {nullptr, rdIn, true, "A"},
    {"voltage u2 (%)", -1, true, "%"},
    {"current u2 (%)", -1, true, "%"},
}};
// clang-format on

Presence presenceOf(Quantity q, int wiring) {
    const int reading = kQuantities[q].reading;
    return reading >= 0 ? presenceIn(static_cast<Reading>(reading), wiring) : Presence::measured;
}

QString nameOf(Quantity q, int wiring) {
    const int reading = kQuantities[q].reading;
    if (reading >= 0) return readingName(static_cast<Reading>(reading), wiring);
    const QString column = QString::fromLatin1(kQuantities[q].column);
    return column.left(column.indexOf(QLatin1String(" (")));
}

QString columnOf(Quantity q, int wiring) {
    const int reading = kQuantities[q].reading;
    return reading >= 0 ? readingColumn(static_cast<Reading>(reading), wiring)
                        : QString::fromLatin1(kQuantities[q].column);
}

namespace {

// Said to the window in its language; English in korvane-cli, which loads no translation.
struct SiteReportText {
    Q_DECLARE_TR_FUNCTIONS(SiteReport)
};

constexpr std::int64_t kIntervalMs = 600000;
constexpr std::int64_t kFrequencyMs = 10000;
constexpr std::int64_t kWeekMs = 7 * 86400000LL;
constexpr double kHoursPerInterval = 1.0 / 6.0;

// EN 50160 for low voltage: the bands around the nominal value, as shares of it.
constexpr double kVoltageBand95 = 0.10;
constexpr double kVoltageBand100Low = 0.15, kVoltageBand100High = 0.10;
constexpr double kFrequencyBand = 0.01;
constexpr double kFrequencyBand100Low = 0.06, kFrequencyBand100High = 0.04;
// Shares of the valid values allowed outside the narrow band, in per mille.
constexpr int kVoltagePerMille = 50;
constexpr int kFrequencyPerMille = 5;

// Phase voltages of a four-wire system, line to line voltages of a three-wire one.
constexpr double kNominalFourWire = 230.0;
constexpr double kNominalThreeWire = 400.0;

// A reading the wiring does not send but that follows from those it does: in three-wire the
// middle voltage is Uca, what Uab and Ucb leave.
std::optional<double> derived(const NumericReply& reply, Reading r) {
    if (r != rdU2) return std::nullopt;
    const auto uab = phasorOf(reply, rdU1, rdPhasorU1), ucb = phasorOf(reply, rdU3, rdPhasorU3);
    if (!uab || !ucb) return std::nullopt;
    return std::abs(*ucb - *uab);
}

// Values near the nominal one, judged against a narrow band (for 95 % or 99.5 % of the
// values) and a wide band (for all of them).
struct Bands {
    double nominal;
    double low95, high95;
    std::optional<double> low100, high100;
    int perMille;  // the share of valid values allowed outside the narrow band
    bool above;    // worst is the largest value rather than the farthest from nominal

    bool outside95(double v) const { return v < low95 || v > high95; }
    bool outside100(double v) const { return low100 && (v < *low100 || v > *high100); }
    double deviation(double v) const { return above ? v : std::fabs(v - nominal); }
};

class Counter {
  public:
    explicit Counter(const Bands& bands) : bands_(bands) {}
    void add(double v, const Instant& at) {
        ++a.valid;
        if (bands_.outside95(v)) ++a.outside95;
        if (bands_.outside100(v)) ++*a.outside100;
        if (!a.worst || bands_.deviation(v) > bands_.deviation(*a.worst)) {
            a.worst = v;
            a.worstTime = at;
        }
    }
    // Adds what another counter counted.
    void merge(const Assessment& other) {
        a.valid += other.valid;
        a.outside95 += other.outside95;
        if (a.outside100) *a.outside100 += other.outside100.value_or(0);
        if (other.worst &&
            (!a.worst || bands_.deviation(*other.worst) > bands_.deviation(*a.worst))) {
            a.worst = other.worst;
            a.worstTime = other.worstTime;
        }
    }
    Assessment done() {
        if (a.valid > 0)
            a.pass = std::int64_t{a.outside95} * 1000 <= std::int64_t{bands_.perMille} * a.valid &&
                     a.outside100.value_or(0) == 0;
        return a;
    }
    void reset() {
        a = Assessment{};
        if (bands_.low100) a.outside100 = 0;
    }

    Assessment a;

  private:
    Bands bands_;
};

// The frequency's 10-second means cannot be judged valid before the log's sampling interval
// is known at its end; they are counted by week and by how many samples they hold instead.
struct FrequencyBucket {
    Instant start;
    int n = 0;
    double sum = 0;
};

// The period passes when every week of it passes.
Assessment allWeeksPass(Assessment total, const std::vector<Assessment>& weeks) {
    total.pass.reset();
    for (const Assessment& week : weeks)
        if (week.pass) total.pass = total.pass.value_or(true) && *week.pass;
    return total;
}

class Builder {
  public:
    Builder(SiteReport& report, const ReportOptions& options) : r_(report), options_(options) {}

    // `findings`: the wiring check's of the row; `voltage`, `current`: its own unbalance.
    QString add(const LogRow& row, const std::vector<Finding>& findings, const Unbalance& voltage,
                const Unbalance& current);
    // The readings of this wiring stop (a gap, another wiring's rows, the end of the log): what
    // they showed ends at the last of them, its true end unknown.
    void readingsStop();
    // `ownRows`: the period is that of this wiring's rows inside the one asked for, as the log
    // holds others.
    QString finish(bool ownRows);
    qint64 samples() const { return r_.samples; }

  private:
    std::int64_t tick(std::int64_t utcMs, std::int64_t length) const {
        const std::int64_t local = utcMs + tickOffsetMs_;
        std::int64_t start = local - local % length;
        if (local % length < 0) start -= length;
        return start - tickOffsetMs_;
    }
    void closeBucket();
    void addSpacing(std::int64_t ms);
    int offsetAt(std::int64_t utcMs) const { return r_.offsetAt(utcMs); }
    Bands bands(Parameter p) const;
    ComplianceLine assess(Parameter parameter, int phase);
    ComplianceLine assessFrequency();

    SiteReport& r_;
    const ReportOptions& options_;
    bool started_ = false;
    std::int64_t tickOffsetMs_ = 0;
    std::int64_t firstTick_ = 0, lastTick_ = 0;
    Instant previous_;
    std::map<std::int64_t, qint64> spacings_;  // ms between rows, and how often
    // The median spacing so far, the smallest that at least half the spacings do not exceed,
    // and how many spacings are shorter.
    std::map<std::int64_t, qint64>::iterator median_;
    qint64 spacingCount_ = 0, belowMedian_ = 0;
    FrequencyBucket bucket_;
    // (10-minute interval's start, samples in the 10 s) -> what its 10-second means counted
    std::map<std::pair<std::int64_t, int>, Assessment> frequency_;
    std::map<std::uint64_t, std::size_t> findingIndex_;
    std::array<std::optional<VoltageEvent>, 3> openEvents_;
    std::array<Presence, kQuantityCount> presence_{};  // of each quantity in the wiring
    void trackEvents(const LogRow& row, const std::array<std::optional<double>, kQuantityCount>& v);
    void closeEvent(int k, const Instant& end, bool endUnknown);
};

void Builder::closeEvent(int k, const Instant& end, bool endUnknown) {
    VoltageEvent& e = *openEvents_[k];
    e.end = end;
    e.endUnknown = endUnknown;
    e.depthPercent = 100.0 * std::fabs(e.extreme - r_.nominalVoltage) / r_.nominalVoltage;
    if (r_.events.size() < static_cast<std::size_t>(kMaxEvents))
        r_.events.push_back(e);
    else
        ++r_.eventsNotListed;
    openEvents_[k].reset();
}

void Builder::readingsStop() {
    for (int k = 0; k < 3; ++k)
        if (openEvents_[k]) closeEvent(k, previous_, true);
}

void Builder::addSpacing(std::int64_t ms) {
    const auto it = spacings_.try_emplace(ms, 0).first;
    ++it->second;
    if (++spacingCount_ == 1) {
        median_ = it;
        return;
    }
    if (ms < median_->first) ++belowMedian_;
    while ((belowMedian_ + median_->second) * 2 < spacingCount_) belowMedian_ += median_++->second;
    while (median_ != spacings_.begin() && belowMedian_ * 2 >= spacingCount_)
        belowMedian_ -= (--median_)->second;
}

// An event starts with the first row outside the band and ends with the first row back in it
// (or outside on the other side).
void Builder::trackEvents(const LogRow& row,
                          const std::array<std::optional<double>, kQuantityCount>& v) {
    const double band = kVoltageBand95 * r_.nominalVoltage;
    for (int k = 0; k < 3; ++k) {
        const auto& u = v[qU1 + k];
        if (!u) continue;
        const double deviation = *u - r_.nominalVoltage;
        const bool outside = std::fabs(deviation) > band;
        const bool swell = deviation > 0;
        auto& open = openEvents_[k];
        if (open && (!outside || open->swell != swell)) closeEvent(k, row.time, false);
        if (!outside) continue;
        if (!open) {
            open = VoltageEvent{k + 1, swell, row.time, row.time, *u, 0, false};
        } else if (swell ? *u > open->extreme : *u < open->extreme) {
            open->extreme = *u;
        }
    }
}

Bands Builder::bands(Parameter p) const {
    const double un = r_.nominalVoltage, fn = r_.nominalFrequency;
    switch (p) {
        case Parameter::voltage:
            return {un,
                    un * (1 - kVoltageBand95),
                    un * (1 + kVoltageBand95),
                    un * (1 - kVoltageBand100Low),
                    un * (1 + kVoltageBand100High),
                    kVoltagePerMille,
                    false};
        case Parameter::frequency:
            return {fn,
                    fn * (1 - kFrequencyBand),
                    fn * (1 + kFrequencyBand),
                    fn * (1 - kFrequencyBand100Low),
                    fn * (1 + kFrequencyBand100High),
                    kFrequencyPerMille,
                    false};
        case Parameter::voltageUnbalance:
            break;
    }
    return {0,
            -std::numeric_limits<double>::infinity(),
            kVoltageU2LimitPercent,
            std::nullopt,
            std::nullopt,
            kVoltagePerMille,
            true};
}

QString Builder::add(const LogRow& row, const std::vector<Finding>& findings,
                     const Unbalance& voltage, const Unbalance& current) {
    const std::int64_t t = row.time.utcMs;
    // A bound without an offset is read on the log's own clock, as its rows show it.
    const std::int64_t onLogClock = t + std::int64_t{row.time.offsetSeconds} * 1000;
    if ((options_.fromUtcMs && (options_.fromLogClock ? onLogClock : t) < *options_.fromUtcMs) ||
        (options_.toUtcMs && (options_.toLogClock ? onLogClock : t) >= *options_.toUtcMs)) {
        ++r_.rowsOutsidePeriod;
        return {};
    }
    const NumericReply& reply = row.reply;
    if (!started_) {
        started_ = true;
        r_.wiring = static_cast<MeasFrame::WiringCode>(reply.wiring);
        for (int q = 0; q < kQuantityCount; ++q)
            presence_[q] = presenceOf(static_cast<Quantity>(q), r_.wiring);
        r_.nominalVoltage = options_.nominalVoltage.value_or(
            r_.wiring == MeasFrame::wiring3L ? kNominalThreeWire : kNominalFourWire);
        r_.from = row.time;
        tickOffsetMs_ = std::int64_t{row.time.offsetSeconds} * 1000;
        bucket_.start = Instant{tick(t, kFrequencyMs), row.time.offsetSeconds};
    } else {
        addSpacing(t - previous_.utcMs);
        // No event spans a time without readings: it ends at the last row before the gap.
        if (t - previous_.utcMs > kEventGapIntervals * median_->first) readingsStop();
    }
    previous_ = row.time;
    r_.to = row.time;
    ++r_.samples;
    r_.emptyCells += row.emptyCells;

    std::array<std::optional<double>, kQuantityCount> v;
    for (int q = 0; q < kQuantityCount; ++q) {
        const int reading = kQuantities[q].reading;
        if (reading < 0) continue;
        switch (presence_[q]) {
            case Presence::measured:
                if (const auto& x = reply[static_cast<Reading>(reading)]) v[q] = x->toDouble();
                break;
            case Presence::derived:
                v[q] = derived(reply, static_cast<Reading>(reading));
                break;
            case Presence::absent:
                break;
        }
    }
    if (voltage.u2) v[qVoltageU2] = *voltage.u2;
    if (current.u2) v[qCurrentU2] = *current.u2;
    r_.voltageInverseRows += voltage.inverse;
    r_.currentInverseRows += current.inverse;
    trackEvents(row, v);

    const std::int64_t start = tick(t, kIntervalMs);
    if (r_.intervals.empty() || r_.intervals.back().start.utcMs != start)
        r_.intervals.push_back(Interval{Instant{start, row.time.offsetSeconds}, 0, {}});
    Interval& interval = r_.intervals.back();
    ++interval.rows;
    for (int q = 0; q < kQuantityCount; ++q)
        if (v[q]) interval.q[q].add(*v[q]);

    const std::int64_t second10 = tick(t, kFrequencyMs);
    if (second10 != bucket_.start.utcMs) {
        closeBucket();
        bucket_ = FrequencyBucket{Instant{second10, row.time.offsetSeconds}, 0, 0};
    }
    if (v[qFreq]) {
        ++bucket_.n;
        bucket_.sum += *v[qFreq];
    }

    for (const Finding& f : findings) {
        const auto [it, isNew] = findingIndex_.try_emplace(findingKey(f), r_.findings.size());
        if (isNew)
            r_.findings.push_back(FindingSeen{QString::fromLatin1(findingKindName(f.kind)), f.text,
                                              row.time, row.time, 0});
        FindingSeen& seen = r_.findings[it->second];
        seen.last = row.time;
        ++seen.rows;
    }
    return {};
}

void Builder::closeBucket() {
    if (bucket_.n == 0) return;
    Counter counter(bands(Parameter::frequency));
    auto& slot = frequency_[{tick(bucket_.start.utcMs, kIntervalMs), bucket_.n}];
    counter.reset();
    counter.merge(slot);
    counter.add(bucket_.sum / bucket_.n, bucket_.start);
    slot = counter.a;
}

ComplianceLine Builder::assess(Parameter parameter, int phase) {
    const Quantity q =
        parameter == Parameter::voltage ? static_cast<Quantity>(qU1 + phase - 1) : qVoltageU2;
    ComplianceLine line{parameter, phase, {}, {}};
    Counter week(bands(parameter)), total(bands(parameter));
    total.reset();
    auto interval = r_.intervals.begin();
    for (int w = 0; w < r_.weeks; ++w) {
        const std::int64_t end = std::min(firstTick_ + (w + 1) * kWeekMs, lastTick_ + kIntervalMs);
        week.reset();
        week.a.from = Instant{firstTick_ + w * kWeekMs, offsetAt(firstTick_ + w * kWeekMs)};
        week.a.to = Instant{end, offsetAt(end)};
        for (; interval != r_.intervals.end() && interval->start.utcMs < end; ++interval)
            if (const auto value = r_.value(*interval, q)) week.add(*value, interval->start);
        line.weeks.push_back(week.done());
        total.merge(line.weeks.back());
    }
    line.total = allWeeksPass(total.done(), line.weeks);
    return line;
}

ComplianceLine Builder::assessFrequency() {
    const std::int64_t sampleMs = std::llround(r_.samplingSeconds * 1000);
    ComplianceLine line{Parameter::frequency, 0, {}, {}};
    Counter total(bands(Parameter::frequency));
    total.reset();
    auto bucket = frequency_.begin();
    for (int w = 0; w < r_.weeks; ++w) {
        Counter week(bands(Parameter::frequency));
        week.reset();
        const std::int64_t end = std::min(firstTick_ + (w + 1) * kWeekMs, lastTick_ + kIntervalMs);
        week.a.from = Instant{firstTick_ + w * kWeekMs, offsetAt(firstTick_ + w * kWeekMs)};
        week.a.to = Instant{end, offsetAt(end)};
        for (; bucket != frequency_.end() && bucket->first.first < end; ++bucket)
            if (2 * bucket->first.second * sampleMs >= kFrequencyMs) week.merge(bucket->second);
        line.weeks.push_back(week.done());
        total.merge(line.weeks.back());
    }
    line.total = allWeeksPass(total.done(), line.weeks);
    return line;
}

QString Builder::finish(bool ownRows) {
    if (r_.samples == 0)
        return SiteReportText::tr("the logs hold no readings in the period asked for");
    if (spacings_.empty())
        return SiteReportText::tr("the logs hold a single reading; a report needs at least two");
    closeBucket();
    readingsStop();
    std::stable_sort(
        r_.events.begin(), r_.events.end(),
        [](const VoltageEvent& a, const VoltageEvent& b) { return a.start.utcMs < b.start.utcMs; });

    // The median spacing of the rows is the log's own sampling interval.
    const std::int64_t medianMs = median_->first;
    r_.samplingSeconds = medianMs / 1000.0;
    for (const auto& [ms, count] : spacings_) {
        if (ms <= 2 * medianMs) continue;
        r_.gaps += count;
        r_.gapSeconds += count * (ms - medianMs) / 1000.0;
    }

    const std::int64_t start = ownRows || !options_.fromUtcMs ? r_.from.utcMs
                               : options_.fromLogClock        ? *options_.fromUtcMs - tickOffsetMs_
                                                              : *options_.fromUtcMs;
    firstTick_ = tick(start, kIntervalMs);
    r_.periodStart = Instant{firstTick_, r_.from.offsetSeconds};
    const std::int64_t end = ownRows || !options_.toUtcMs ? r_.to.utcMs
                             : options_.toLogClock
                                 ? *options_.toUtcMs - std::int64_t{r_.to.offsetSeconds} * 1000 - 1
                                 : *options_.toUtcMs - 1;
    lastTick_ = tick(end, kIntervalMs);
    r_.periodEnd = Instant{lastTick_ + kIntervalMs, offsetAt(lastTick_)};
    const std::int64_t count = (lastTick_ - firstTick_) / kIntervalMs + 1;
    r_.weeks = static_cast<int>((count * kIntervalMs + kWeekMs - 1) / kWeekMs);
    r_.shorterThanAWeek = count * kIntervalMs < kWeekMs;
    for (const Interval& interval : r_.intervals)
        if (r_.intervalValid(interval)) ++r_.validIntervals;
    r_.invalidIntervals = static_cast<int>(count) - r_.validIntervals;

    for (int phase = 1; phase <= 3; ++phase)
        r_.compliance.push_back(assess(Parameter::voltage, phase));
    r_.compliance.push_back(assessFrequency());
    r_.compliance.push_back(assess(Parameter::voltageUnbalance, 0));

    std::vector<double> values;
    for (int q = 0; q < kQuantityCount; ++q) {
        values.clear();
        for (const Interval& interval : r_.intervals)
            if (const auto v = r_.value(interval, static_cast<Quantity>(q))) values.push_back(*v);
        if (values.empty()) continue;
        Statistics s;
        s.n = static_cast<int>(values.size());
        double sum = 0;
        for (double x : values) sum += x;
        s.mean = sum / s.n;
        std::sort(values.begin(), values.end());
        s.min = values.front();
        s.max = values.back();
        // Nearest rank: the smallest value that at least 95 % of the values do not exceed.
        s.p95 = values[static_cast<std::size_t>(std::ceil(0.95 * s.n)) - 1];
        r_.statistics[q] = s;
    }
    for (int k = 0; k < 3; ++k) {
        values.clear();
        for (const Interval& interval : r_.intervals)
            if (const auto v = r_.value(interval, static_cast<Quantity>(qU1 + k)))
                values.push_back(100.0 * std::fabs(*v - r_.nominalVoltage) / r_.nominalVoltage);
        if (values.empty()) continue;
        std::sort(values.begin(), values.end());
        r_.deviationP95Percent[k] =
            values[static_cast<std::size_t>(std::ceil(0.95 * values.size())) - 1];
    }

    constexpr Quantity kPowers[4] = {qP1, qP2, qP3, qPT};
    constexpr Quantity kReactive[4] = {qQ1, qQ2, qQ3, qQT};
    for (int k = 0; k < 4; ++k) {
        for (const Interval& interval : r_.intervals) {
            if (const auto p = r_.value(interval, kPowers[k]))
                r_.energyKwh[k] = r_.energyKwh[k].value_or(0) + *p * kHoursPerInterval;
            if (const auto q = r_.value(interval, kReactive[k]))
                r_.energyKvarh[k] = r_.energyKvarh[k].value_or(0) + *q * kHoursPerInterval;
        }
    }
    for (const Interval& interval : r_.intervals) {
        const auto p = r_.value(interval, qPT);
        if (p && (!r_.peakDemandKw || *p > *r_.peakDemandKw)) {
            r_.peakDemandKw = *p;
            r_.peakDemandTime = interval.start;
        }
    }
    return {};
}

}  // namespace

void Aggregate::add(double x) {
    if (n == 0 || x < min) min = x;
    if (n == 0 || x > max) max = x;
    ++n;
    sum += x;
    sumSq += x * x;
}

double Aggregate::value(bool rms) const {
    return rms ? std::sqrt(sumSq / n) : sum / n;
}

const char* parameterName(Parameter p) {
    switch (p) {
        case Parameter::voltage:
            return "voltage";
        case Parameter::frequency:
            return "frequency";
        case Parameter::voltageUnbalance:
            break;
    }
    return "voltage_unbalance";
}

int SiteReport::offsetAt(std::int64_t utcMs) const {
    const auto after = std::upper_bound(
        intervals.begin(), intervals.end(), utcMs,
        [](std::int64_t t, const Interval& interval) { return t < interval.start.utcMs; });
    if (after == intervals.begin()) return from.offsetSeconds;
    return std::prev(after)->start.offsetSeconds;
}

bool SiteReport::intervalValid(const Interval& interval) const {
    return 2.0 * interval.rows >= expectedSamples();
}

bool SiteReport::quantityValid(const Interval& interval, Quantity q) const {
    return 2.0 * interval.q[q].n >= expectedSamples();
}

std::optional<double> SiteReport::value(const Interval& interval, Quantity q) const {
    if (!quantityValid(interval, q)) return std::nullopt;
    return interval.q[q].value(kQuantities[q].rms);
}

std::optional<double> nominalVoltageOption(const QString& text) {
    bool ok = false;
    const double volts = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(volts) || volts < kNominalVoltageMin || volts > kNominalVoltageMax)
        return std::nullopt;
    return volts;
}

std::optional<double> nominalFrequencyOption(const QString& text) {
    for (const int hz : kNominalFrequencies)
        if (text.trimmed() == QString::number(hz)) return hz;
    return std::nullopt;
}

QString titleFromLog(const QString& path) {
    return QFileInfo(path).completeBaseName();
}

namespace {

// Whether the readings of `row` have another shape than those of `checked`: another wiring, a
// reading that came or went, a sequence that turned. The wiring check's findings change most
// often there.
bool shapeChanged(const NumericReply& row, const NumericReply& checked) {
    if (row.wiring != checked.wiring || row.voltageSequence != checked.voltageSequence ||
        row.currentSequence != checked.currentSequence)
        return true;
    for (int r = 0; r < kLiveFieldCount; ++r)
        if (row.value[r].has_value() != checked.value[r].has_value()) return true;
    return false;
}

std::vector<std::uint64_t> findingKeys(const std::vector<Finding>& findings) {
    std::vector<std::uint64_t> keys;
    for (const Finding& f : findings) keys.push_back(findingKey(f));
    return keys;
}

// The wiring check of a log, made on few of its rows: on one row in kWiringCheckStride; on the
// rows where the readings change shape; and where two rows so checked disagree, on every row
// between them. The last two only as long as no more than one row in kWiringCheckShare of those
// read so far has been checked for them. Rows wait here until the next checked row; between two
// checked rows that agree, or beyond that share, they read as the first of the two. So a finding
// that comes and goes between two checked rows that agree is not seen, and on a load that moves the
// check's findings to and fro faster than that share allows, its rows are counted from the
// checked rows. The unbalance is every row's own.
class SparseCheck {
  public:
    using Sink = std::function<QString(const LogRow&, const std::vector<Finding>&, const Unbalance&,
                                       const Unbalance&)>;
    explicit SparseCheck(Sink sink) : sink_(std::move(sink)) {}

    // Takes the next row; an error of the sink stops it.
    QString add(const LogRow& row) {
        ++rows_;
        // The rows of the old shape end with a check of their last, the new one starts with one.
        const bool changed = checked_ && shapeChanged(row.reply, checkedReply_) &&
                             withinShare(waiting_.empty() ? 1 : 2);
        if (changed)
            if (QString error = settle(); !error.isEmpty()) return error;
        waiting_.push_back(row);
        if (checked_ && !changed && waiting_.size() < kWiringCheckStride) return {};
        return settle();
    }
    // Checks the last row waiting and passes on every row waiting.
    QString settle() {
        if (waiting_.empty()) return {};
        const LogRow& last = waiting_.back();
        std::vector<Finding> lastFindings = checkWiring(last.reply).findings;
        std::vector<std::uint64_t> lastKeys = findingKeys(lastFindings);
        const bool refine = !checked_ || (lastKeys != checkedKeys_ &&
                                          withinShare(static_cast<qint64>(waiting_.size()) - 1));
        for (std::size_t i = 0; i + 1 < waiting_.size(); ++i) {
            const QString error = refine
                                      ? pass(waiting_[i], checkWiring(waiting_[i].reply).findings)
                                      : pass(waiting_[i], *checked_);
            if (!error.isEmpty()) return error;
        }
        QString error = pass(last, lastFindings);
        checked_ = std::move(lastFindings);
        checkedKeys_ = std::move(lastKeys);
        checkedReply_ = last.reply;
        waiting_.clear();
        return error;
    }

  private:
    // Takes `checks` more checks from the share, if it has them. It starts with enough for a
    // few disagreeing pairs, so that the first rows of a log are checked as closely.
    bool withinShare(qint64 checks) {
        constexpr qint64 kStart = 10 * kWiringCheckStride;
        if (extraChecks_ + checks > kStart + rows_ / kWiringCheckShare) return false;
        extraChecks_ += checks;
        return true;
    }
    QString pass(const LogRow& row, const std::vector<Finding>& findings) {
        return sink_(row, findings, unbalanceOf(row.reply, true), unbalanceOf(row.reply, false));
    }

    Sink sink_;
    std::vector<LogRow> waiting_;
    // The findings of the last row checked, their keys and its readings.
    std::optional<std::vector<Finding>> checked_;
    std::vector<std::uint64_t> checkedKeys_;
    NumericReply checkedReply_;
    qint64 rows_ = 0, extraChecks_ = 0;
};

// What is wrong with a bound given on the log's clock (`localMs`, the wall-clock time as if it
// were UTC) where that clock moves from the offset `before` to `after`, `changeUtcMs` the first
// row on the new clock: a time that happens twice or never. Empty when it happens once.
QString clockTrouble(const char* option, std::int64_t localMs, int before, int after,
                     std::int64_t changeUtcMs) {
    const std::int64_t beforeMs = std::int64_t{before} * 1000, afterMs = std::int64_t{after} * 1000;
    const std::int64_t changeLocal = changeUtcMs + afterMs;
    const QString asked =
        QStringLiteral("--%1 %2").arg(QLatin1String(option), isoText(Instant{localMs, 0}).left(19));
    const QString from = isoText(Instant{0, before}).right(6),
                  to = isoText(Instant{0, after}).right(6);
    if (after < before) {
        // Set back: the time just before the change comes again.
        if (localMs < changeLocal || localMs >= changeLocal + beforeMs - afterMs) return {};
        const QString first = isoText(Instant{localMs - beforeMs, before}),
                      second = isoText(Instant{localMs - afterMs, after});
        return SiteReportText::tr(
                   "%1 happens twice on the log's clock (it goes back from UTC%2 to UTC%3): at "
                   "%4 and at %5; give the one meant with its offset, for example --%6 %4")
            .arg(asked, from, to, first, second, QLatin1String(option));
    }
    // Put forward: the time just before the change is skipped.
    if (localMs >= changeLocal || localMs < changeLocal - (afterMs - beforeMs)) return {};
    return SiteReportText::tr(
               "%1 never happens on the log's clock (it goes forward from UTC%2 to UTC%3 at %4); "
               "give a time with its offset, for example --%5 %4")
        .arg(asked, from, to, isoText(Instant{changeUtcMs, after}), QLatin1String(option));
}

}  // namespace

ReportResult makeReport(const QStringList& logs, const ReportOptions& options) {
    ReportResult result;
    LogReader reader;
    if (const QString error = reader.open(logs); !error.isEmpty()) {
        result.error = error;
        result.unreadable = true;
        return result;
    }
    // One report per wiring the logs hold, in the order met; with --wiring only that one.
    std::vector<std::pair<int, std::unique_ptr<SiteReport>>> sections;
    std::vector<std::unique_ptr<Builder>> builders;
    qint64 otherWiring = 0;
    const auto builderOf = [&](int wiring) -> Builder* {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (sections[i].first == wiring) return builders[i].get();
        return nullptr;
    };
    const auto builderFor = [&](int wiring) -> Builder* {
        if (Builder* builder = builderOf(wiring)) return builder;
        auto report = std::make_unique<SiteReport>();
        report->logs = reader.paths();
        report->nominalFrequency = options.nominalFrequency;
        report->title =
            options.title.isEmpty() ? titleFromLog(report->logs.front()) : options.title;
        report->site = options.site;
        report->instrument = options.instrument;
        report->operatorName = options.operatorName;
        builders.push_back(std::make_unique<Builder>(*report, options));
        sections.emplace_back(wiring, std::move(report));
        return builders.back().get();
    };
    SparseCheck check([&](const LogRow& row, const std::vector<Finding>& findings,
                          const Unbalance& voltage, const Unbalance& current) {
        return builderFor(row.reply.wiring)->add(row, findings, voltage, current);
    });
    LogRow row;
    std::optional<Instant> firstRow;
    Instant lastRow;
    int lastWiring = 0;
    while (reader.next(row)) {
        if (firstRow && row.time.offsetSeconds != lastRow.offsetSeconds) {
            for (const auto& [option, ms, logClock] :
                 {std::tuple{"from", options.fromUtcMs, options.fromLogClock},
                  std::tuple{"to", options.toUtcMs, options.toLogClock}}) {
                if (!ms || !logClock) continue;
                result.error = clockTrouble(option, *ms, lastRow.offsetSeconds,
                                            row.time.offsetSeconds, row.time.utcMs);
                if (!result.error.isEmpty()) {
                    result.badPeriod = true;
                    return result;
                }
            }
        }
        // What a wiring's readings showed ends where the rows of another begin.
        if (firstRow && row.reply.wiring != lastWiring) {
            if (QString error = check.settle(); !error.isEmpty()) {
                result.error = error;
                return result;
            }
            if (Builder* before = builderOf(lastWiring)) before->readingsStop();
        }
        if (!firstRow) firstRow = row.time;
        lastRow = row.time;
        lastWiring = row.reply.wiring;
        if (options.wiring && row.reply.wiring != *options.wiring) {
            ++otherWiring;
            continue;
        }
        if (QString error = check.add(row); !error.isEmpty()) {
            result.error = error;
            return result;
        }
    }
    if (QString error = check.settle(); !error.isEmpty()) {
        result.error = error;
        return result;
    }
    if (!reader.error().isEmpty()) {
        result.error = reader.error();
        return result;
    }
    if (sections.empty()) {
        result.error =
            options.wiring
                ? SiteReportText::tr("the logs hold no %1 readings (--wiring)")
                      .arg(QLatin1String(MeasFrame::wiringName(*options.wiring)))
                : SiteReportText::tr("the logs hold no readings in the period asked for");
        return result;
    }
    // A log that changes wiring: each section's period is that of its own rows.
    const bool ownRows = std::ranges::count_if(builders, [](const auto& builder) {
                             return builder->samples() > 0;
                         }) > 1;
    std::vector<SiteReport> made;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        SiteReport& report = *sections[i].second;
        if (QString error = builders[i]->finish(ownRows); !error.isEmpty()) {
            // Where the readings are, in the log's own clock time, as --from and --to take it.
            if (report.samples == 0 && firstRow)
                error +=
                    SiteReportText::tr("; the logs run from %1 to %2 (for example --from %3)")
                        .arg(isoText(*firstRow), isoText(lastRow), isoText(*firstRow).left(16));
            // A wiring with too few rows for a report of its own is told and left out; one
            // with none in the period asked for is no section.
            if (sections.size() > 1 && report.samples == 0) continue;
            if (sections.size() > 1) {
                result.notes << SiteReportText::tr("%1 wiring: %2")
                                    .arg(QLatin1String(MeasFrame::wiringName(sections[i].first)),
                                         error);
                otherWiring += report.samples;
                continue;
            }
            result.error = error;
            return result;
        }
        report.rowsNotLater = reader.rowsNotLater();
        report.rowsUnreadable = reader.rowsUnreadable();
        report.firstUnreadable = reader.firstUnreadable();
        made.push_back(std::move(report));
    }
    if (made.empty()) {
        result.error =
            SiteReportText::tr("no wiring of the logs holds readings enough for a report");
        return result;
    }
    if (made.size() > 1)
        result.notes << SiteReportText::tr(
            "the logs change wiring: the report has a section per "
            "wiring (--wiring keeps one)");
    if (otherWiring > 0)
        result.notes << SiteReportText::tr("left out %1 row(s) of another wiring").arg(otherWiring);
    if (made.front().rowsUnreadable > 0)
        result.notes << SiteReportText::tr(
                            "passed over %1 line(s) that are no row of a live log, "
                            "the first %2")
                            .arg(made.front().rowsUnreadable)
                            .arg(made.front().firstUnreadable);
    if (made.front().rowsNotLater > 0)
        result.notes << SiteReportText::tr(
                            "passed over %1 row(s) not later than the row before "
                            "(logs that overlap)")
                            .arg(made.front().rowsNotLater);
    // An interval of one wiring's period that holds only another wiring's rows is that one's.
    for (SiteReport& report : made) {
        for (const SiteReport& other : made) {
            if (&other == &report) continue;
            for (const Interval& interval : other.intervals) {
                const std::int64_t t = interval.start.utcMs;
                if (t < report.periodStart.utcMs || t >= report.periodEnd.utcMs) continue;
                const auto mine = std::ranges::lower_bound(
                    report.intervals, t, {}, [](const Interval& i) { return i.start.utcMs; });
                if (mine == report.intervals.end() || mine->start.utcMs != t)
                    ++report.otherWiringIntervals;
            }
        }
        report.invalidIntervals -= report.otherWiringIntervals;
    }
    SiteReport first = std::move(made.front());
    first.rowsOtherWiring = otherWiring;
    for (std::size_t i = 1; i < made.size(); ++i) first.sections.push_back(std::move(made[i]));
    result.report = std::move(first);
    return result;
}

std::uint64_t findingKey(const Finding& f) {
    std::uint64_t key = static_cast<std::uint64_t>(f.kind);
    for (int p : f.phases) key = key << 4 | static_cast<std::uint64_t>(p);
    key = key << 4 | static_cast<std::uint64_t>(f.conductor.value_or(0));
    return key << 4 | (f.reversed ? 1 : 0) | (f.total ? 2 : 0) | (f.likely ? 4 : 0) |
           (f.expected ? 8 : 0);
}

}  // namespace Report
