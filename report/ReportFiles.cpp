// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "export/ReadingsCsv.h"
#include "report/ReportTexts.h"

namespace Report {

namespace {

// Turns a finished report into two texts, an indented JSON document and a CSV table of its
// intervals, without changing the report. The JSON is built by recursion: a report's sections are
// written by the same function as the report itself, and figures that are absent become null. The
// table instead merges the report and its sections into one list in time order, stepping by this
// constant, ten minutes, from the earliest start to the latest end. Its columns are gathered over
// all wirings before the first row is written, so that every row has the same layout.
constexpr std::int64_t kIntervalMs = 600000;

// Every time as the live log writes it: with milliseconds and the UTC offset.
QString timeText(const Instant& at) {
    return isoText(at, true);
}

// Halves go away from zero: 1.25 to one decimal is 12.5, then 13, then 1.3, and -1.25 gives -1.3.
double rounded(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

// Why some rows' unbalance is no figure; null where every row has one.
QJsonValue unbalanceReason(qint64 inverseRows) {
    return inverseRows > 0 ? QJsonValue(QLatin1String(kUnbalanceNotMeaningful)) : QJsonValue();
}

// An absent figure becomes null, which a reader can tell from a measured 0.
QJsonValue number(const std::optional<double>& x, int decimals) {
    return x ? QJsonValue(rounded(*x, decimals)) : QJsonValue();
}

// Decimals the JSON gives a parameter's values: a tenth of its last digit in the log.
int decimalsOf(Parameter p) {
    return p == Parameter::frequency ? 3 : 2;
}

// Serves both a line's total and its single weeks. The share is null without valid values, where
// it would divide by zero; 3 outside of 1008 gives 0.2976, written as 0.3. A worst time is given
// only along with a worst value.
QJsonObject assessmentJson(const Assessment& a, Parameter p) {
    return {{"valid", a.valid},
            {"outside_95", a.outside95},
            {"outside_100", a.outside100 ? QJsonValue(*a.outside100) : QJsonValue()},
            {"share_outside_95_percent",
             a.valid > 0 ? QJsonValue(rounded(100.0 * a.outside95 / a.valid, 2)) : QJsonValue()},
            {"pass", a.pass ? QJsonValue(*a.pass) : QJsonValue()},
            {"worst", number(a.worst, decimalsOf(p))},
            {"worst_time", a.worst ? QJsonValue(timeText(a.worstTime)) : QJsonValue()}};
}

// The last of the four values is the total. All four keys are written even where their value is
// null.
QJsonObject byPhase(const std::array<std::optional<double>, 4>& values) {
    return {{"1", number(values[0], 3)},
            {"2", number(values[1], 3)},
            {"3", number(values[2], 3)},
            {"total", number(values[3], 3)}};
}

// Calls itself for each section, so a nested section has the same keys as the root.
QJsonObject reportJson(const SiteReport& r) {
    QJsonArray compliance;
    for (const ComplianceLine& line : r.compliance) {
        QJsonObject entry = assessmentJson(line.total, line.parameter);
        entry["parameter"] = QLatin1String(parameterName(line.parameter));
        // A line that belongs to no single phase has phase 0 and gets null.
        entry["phase"] = line.phase > 0 ? QJsonValue(line.phase) : QJsonValue();
        // Voltage lines need a phase of at least 1, since phase - 1 picks both the quantity and
        // the deviation: phase 2 takes qU1 + 1 and entry 1. A phase of 0 would index before the
        // array.
        if (line.parameter == Parameter::voltage) {
            // Three-wire's line-to-line voltages by the readings table's names.
            entry["name"] = nameOf(static_cast<Quantity>(qU1 + line.phase - 1), r.wiring);
            entry["deviation_p95_percent"] = number(r.deviationP95Percent[line.phase - 1], 2);
        }
        // The breakdown by week is written from two weeks on; otherwise the key is absent rather
        // than an empty list.
        if (line.weeks.size() > 1) {
            QJsonArray weeks;
            for (const Assessment& week : line.weeks) {
                QJsonObject w = assessmentJson(week, line.parameter);
                w["from"] = timeText(week.from);
                w["to"] = timeText(week.to);
                weeks.append(w);
            }
            entry["weeks"] = weeks;
        }
        compliance.append(entry);
    }
    QJsonObject statistics;
    for (int q = 0; q < kQuantityCount; ++q) {
        const auto& s = r.statistics[q];
        // A quantity without statistics leaves no key at all, unlike the absent figures written as
        // null.
        if (!s) continue;
        statistics[columnOf(static_cast<Quantity>(q), r.wiring)] =
            QJsonObject{{"intervals", s->n},
                        {"min", rounded(s->min, 3)},
                        {"mean", rounded(s->mean, 3)},
                        {"max", rounded(s->max, 3)},
                        {"p95", rounded(s->p95, 3)}};
    }
    QJsonArray findings;
    for (const FindingSeen& f : r.findings)
        findings.append(QJsonObject{{"kind", f.kind},
                                    {"text", f.text},
                                    {"first", timeText(f.first)},
                                    {"last", timeText(f.last)},
                                    {"rows", f.rows}});
    QJsonArray events;
    for (const VoltageEvent& e : r.events)
        events.append(
            QJsonObject{{"start", timeText(e.start)},
                        {"end", timeText(e.end)},
                        {"end_unknown", e.endUnknown},
                        {"phase", e.phase},
                        {"name", nameOf(static_cast<Quantity>(qU1 + e.phase - 1), r.wiring)},
                        {"kind", e.swell ? "swell" : "dip"},
                        {"extreme", rounded(e.extreme, 2)},
                        {"depth_percent", rounded(e.depthPercent, 2)}});
    QJsonArray logs;
    for (const QString& log : r.logs) logs.append(log);
    // QJsonObject sorts its keys by name, so the order of this list does not show in the output.
    QJsonObject root{
        {"title", r.title},
        {"site", r.site},
        {"instrument", r.instrument},
        {"operator", r.operatorName},
        {"logs", logs},
        {"wiring", QLatin1String(MeasFrame::wiringName(r.wiring))},
        {"nominal_voltage", r.nominalVoltage},
        {"nominal_frequency", r.nominalFrequency},
        // from and to: the first and last reading; start and end: those of the intervals.
        {"period", QJsonObject{{"from", timeText(r.from)},
                               {"to", timeText(r.to)},
                               {"start", timeText(r.periodStart)},
                               {"end", timeText(r.periodEnd)}}},
        {"weeks", r.weeks},
        {"shorter_than_a_week", r.shorterThanAWeek},
        {"samples", r.samples},
        {"sampling_interval_s", r.samplingSeconds},
        {"gaps", r.gaps},
        {"empty_cells", r.emptyCells},
        {"intervals", QJsonObject{{"valid", r.validIntervals},
                                  {"invalid", r.invalidIntervals},
                                  {"other_wiring", r.otherWiringIntervals}}},
        {"compliance", compliance},
        {"not_assessed", QJsonArray{"flicker", "harmonics", "dips"}},
        {"statistics", statistics},
        {"energy_kwh", byPhase(r.energyKwh)},
        {"energy_kvarh", byPhase(r.energyKvarh)},
        {"peak_demand", QJsonObject{{"kw", number(r.peakDemandKw, 3)},
                                    {"time", r.peakDemandKw ? QJsonValue(timeText(r.peakDemandTime))
                                                            : QJsonValue()}}},
        {"wiring_findings", findings},
        {"events", events},
        {"events_basis", QString::fromUtf8(ReportText::kEventsBasis).arg(r.samplingSeconds)},
        {"events_not_listed", r.eventsNotListed},
        {"rows_other_wiring", r.rowsOtherWiring},
        {"voltage_inverse_rows", r.voltageInverseRows},
        {"current_inverse_rows", r.currentInverseRows},
        {"voltage_unbalance_reason", unbalanceReason(r.voltageInverseRows)},
        {"current_unbalance_reason", unbalanceReason(r.currentInverseRows)},
    };
    // The key exists only where there are sections; a section without any of its own ends the
    // recursion.
    if (!r.sections.empty()) {
        QJsonArray sections;
        for (const SiteReport& section : r.sections) sections.append(reportJson(section));
        root["sections"] = sections;
    }
    return root;
}

}  // namespace

QByteArray toJson(const SiteReport& r) {
    return QJsonDocument(reportJson(r)).toJson(QJsonDocument::Indented);
}

QByteArray intervalsCsv(const SiteReport& r) {
    // Every section of the report, in time order, each row with its wiring: the columns of what
    // each wiring has, three-wire's under its own names, none for what no wiring measures.
    std::vector<const SiteReport*> sections{&r};
    // The report itself is entry 0. columnsOf and held are filled in the same order, so one index
    // s serves all three.
    for (const SiteReport& section : r.sections) sections.push_back(&section);
    QStringList columns;
    // Per section, the column of each quantity it has.
    std::vector<std::vector<std::pair<Quantity, qsizetype>>> columnsOf;
    for (const SiteReport* section : sections) {
        auto& own = columnsOf.emplace_back();
        for (int q = 0; q < kQuantityCount; ++q) {
            if (presenceOf(static_cast<Quantity>(q), section->wiring) == Presence::absent) continue;
            const QString column = columnOf(static_cast<Quantity>(q), section->wiring);
            // A name that wirings share becomes one column. New names are only appended, so
            // indexes stored for earlier sections stay right.
            if (!columns.contains(column)) columns << column;
            own.emplace_back(static_cast<Quantity>(q), columns.indexOf(column));
        }
    }
    QByteArray out =
        ReadingsCsv::line(QStringList{"start", "wiring", "samples", "valid"} + columns);
    std::int64_t from = r.periodStart.utcMs, to = r.periodEnd.utcMs;
    std::size_t last = 0;  // the section of the rows before
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // Finds the section that starts first, which describes any empty interval before the first
        // row written. The test has to come before from is lowered, as it could not hold
        // afterwards: starts of 1200000, 600000 and 0 make last 1, then 2.
        if (sections[s]->periodStart.utcMs < from) last = s;
        from = std::min(from, sections[s]->periodStart.utcMs);
        to = std::max(to, sections[s]->periodEnd.utcMs);
    }
    // One position per section, moved on only when its interval is written. This needs each
    // section's intervals in ascending order, at whole steps from the common start; one that no
    // step meets would hold back those after it.
    std::vector<std::vector<Interval>::const_iterator> held;
    for (const SiteReport* section : sections) held.push_back(section->intervals.begin());
    int offset = sections[last]->periodStart.offsetSeconds;
    // Appends one row. An interval that is not valid keeps its start, wiring and number of
    // samples, with 0 for valid and no figures.
    const auto write = [&](std::size_t s, const Interval& interval) {
        const SiteReport& section = *sections[s];
        const bool valid = section.intervalValid(interval);
        QStringList cells{
            isoText(interval.start), QLatin1String(MeasFrame::wiringName(section.wiring)),
            QString::number(interval.rows), valid ? QStringLiteral("1") : QStringLiteral("0")};
        // New cells are empty, so quantities that this wiring lacks, or that have no value, stay
        // blank. Four fixed cells come first, so column 2 is cell 6.
        cells.resize(4 + columns.size());
        for (const auto& [q, column] : columnsOf[s])
            if (const auto v = valid ? section.value(interval, q) : std::nullopt)
                cells[4 + column] = QString::number(*v, 'f', 3);
        out += ReadingsCsv::line(cells);
    };
    // The end is not included: from 0 to 1800000 gives rows at 0, 600000 and 1200000.
    for (std::int64_t t = from; t < to; t += kIntervalMs) {
        bool holds = false;
        // Goes on after a match, since several sections can hold an interval with the same start;
        // each then gets its own row, in the order of sections.
        for (std::size_t s = 0; s < sections.size(); ++s) {
            if (held[s] == sections[s]->intervals.end() || held[s]->start.utcMs != t) continue;
            write(s, *held[s]);
            offset = held[s]->start.offsetSeconds;
            last = s;
            holds = true;
            ++held[s];
        }
        // An interval without samples is told in the wiring and the offset of the one before.
        if (!holds) write(last, Interval{Instant{t, offset}, 0, {}});
    }
    return out;
}

}  // namespace Report
