// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "export/ReadingsCsv.h"
#include "report/ReportTexts.h"

namespace Report {

namespace {

constexpr std::int64_t kIntervalMs = 600000;

double rounded(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

// Why some rows' unbalance is no figure; null where every row has one.
QJsonValue unbalanceReason(qint64 inverseRows) {
    return inverseRows > 0 ? QJsonValue(QLatin1String(kUnbalanceNotMeaningful)) : QJsonValue();
}

QJsonValue number(const std::optional<double>& x, int decimals) {
    return x ? QJsonValue(rounded(*x, decimals)) : QJsonValue();
}

// Decimals the JSON gives a parameter's values: a tenth of its last digit in the log.
int decimalsOf(Parameter p) {
    return p == Parameter::frequency ? 3 : 2;
}

QJsonObject assessmentJson(const Assessment& a, Parameter p) {
    return {{"valid", a.valid},
            {"outside_95", a.outside95},
            {"outside_100", a.outside100 ? QJsonValue(*a.outside100) : QJsonValue()},
            {"share_outside_95_percent",
             a.valid > 0 ? QJsonValue(rounded(100.0 * a.outside95 / a.valid, 2)) : QJsonValue()},
            {"pass", a.pass ? QJsonValue(*a.pass) : QJsonValue()},
            {"worst", number(a.worst, decimalsOf(p))},
            {"worst_time", a.worst ? QJsonValue(isoText(a.worstTime)) : QJsonValue()}};
}

QJsonObject byPhase(const std::array<std::optional<double>, 4>& values) {
    return {{"1", number(values[0], 3)},
            {"2", number(values[1], 3)},
            {"3", number(values[2], 3)},
            {"total", number(values[3], 3)}};
}

QJsonObject reportJson(const SiteReport& r) {
    QJsonArray compliance;
    for (const ComplianceLine& line : r.compliance) {
        QJsonObject entry = assessmentJson(line.total, line.parameter);
        entry["parameter"] = QLatin1String(parameterName(line.parameter));
        entry["phase"] = line.phase > 0 ? QJsonValue(line.phase) : QJsonValue();
        if (line.parameter == Parameter::voltage) {
            // Three-wire's line-to-line voltages by the readings table's names.
            entry["name"] = nameOf(static_cast<Quantity>(qU1 + line.phase - 1), r.wiring);
            entry["deviation_p95_percent"] = number(r.deviationP95Percent[line.phase - 1], 2);
        }
        if (line.weeks.size() > 1) {
            QJsonArray weeks;
            for (const Assessment& week : line.weeks) {
                QJsonObject w = assessmentJson(week, line.parameter);
                w["from"] = isoText(week.from);
                w["to"] = isoText(week.to);
                weeks.append(w);
            }
            entry["weeks"] = weeks;
        }
        compliance.append(entry);
    }
    QJsonObject statistics;
    for (int q = 0; q < kQuantityCount; ++q) {
        const auto& s = r.statistics[q];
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
                                    {"first", isoText(f.first)},
                                    {"last", isoText(f.last)},
                                    {"rows", f.rows}});
    QJsonArray events;
    for (const VoltageEvent& e : r.events)
        events.append(
            QJsonObject{{"start", isoText(e.start, true)},
                        {"end", isoText(e.end, true)},
                        {"open", e.open},
                        {"phase", e.phase},
                        {"name", nameOf(static_cast<Quantity>(qU1 + e.phase - 1), r.wiring)},
                        {"kind", e.swell ? "swell" : "dip"},
                        {"extreme", rounded(e.extreme, 2)},
                        {"depth_percent", rounded(e.depthPercent, 2)}});
    QJsonArray logs;
    for (const QString& log : r.logs) logs.append(log);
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
        {"period", QJsonObject{{"from", isoText(r.from, true)},
                               {"to", isoText(r.to, true)},
                               {"start", isoText(r.periodStart)},
                               {"end", isoText(r.periodEnd)}}},
        {"weeks", r.weeks},
        {"shorter_than_a_week", r.shorterThanAWeek},
        {"samples", r.samples},
        {"sampling_interval_s", r.samplingSeconds},
        {"gaps", r.gaps},
        {"empty_cells", r.emptyCells},
        {"intervals", QJsonObject{{"valid", r.validIntervals}, {"invalid", r.invalidIntervals}}},
        {"compliance", compliance},
        {"not_assessed", QJsonArray{"flicker", "harmonics", "dips"}},
        {"statistics", statistics},
        {"energy_kwh", byPhase(r.energyKwh)},
        {"energy_kvarh", byPhase(r.energyKvarh)},
        {"peak_demand", QJsonObject{{"kw", number(r.peakDemandKw, 3)},
                                    {"time", r.peakDemandKw ? QJsonValue(isoText(r.peakDemandTime))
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
    // The columns of what the wiring has: three-wire's are its own names, and it has no
    // columns for what it does not measure.
    std::vector<Quantity> quantities;
    for (int q = 0; q < kQuantityCount; ++q)
        if (presenceOf(static_cast<Quantity>(q), r.wiring) != Presence::absent)
            quantities.push_back(static_cast<Quantity>(q));
    QStringList header{"start", "samples", "valid"};
    for (const Quantity q : quantities) header << columnOf(q, r.wiring);
    QByteArray out = ReadingsCsv::line(header);
    auto held = r.intervals.begin();
    for (std::int64_t t = r.periodStart.utcMs; t < r.periodEnd.utcMs; t += kIntervalMs) {
        const bool holds = held != r.intervals.end() && held->start.utcMs == t;
        const Interval empty{Instant{t, holds ? 0 : r.periodStart.offsetSeconds}, 0, {}};
        const Interval& interval = holds ? *held++ : empty;
        // An interval without samples is told in the offset of the one before it.
        Instant start = interval.start;
        if (!holds && held != r.intervals.begin())
            start.offsetSeconds = std::prev(held)->start.offsetSeconds;
        QStringList cells{isoText(start), QString::number(interval.rows),
                          r.intervalValid(interval) ? QStringLiteral("1") : QStringLiteral("0")};
        for (const Quantity q : quantities) {
            const auto v = r.intervalValid(interval) ? r.value(interval, q) : std::nullopt;
            cells << (v ? QString::number(*v, 'f', 3) : QString());
        }
        out += ReadingsCsv::line(cells);
    }
    return out;
}

}  // namespace Report
