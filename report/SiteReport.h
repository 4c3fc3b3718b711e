// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The site report's numbers from live logs: 10-minute intervals aligned to the clock (RMS of
// the samples for voltages, currents and unbalance, the mean for the rest), 10-second means of
// the frequency, the EN 50160 table over them, statistics, energy and the wiring findings the
// log shows. Window-free: korvane-cli and the window both show what this computes.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "meas/WiringCheck.h"
#include "report/LogReader.h"

namespace Report {

// A finding without its numbers (kind, phases, conductor and flags): the rows that share it
// are one finding of the report.
std::uint64_t findingKey(const Finding& f);

enum Quantity : int {
    qU1,
    qU2,
    qU3,
    qI1,
    qI2,
    qI3,
    qP1,
    qP2,
    qP3,
    qPT,
    qQ1,
    qQ2,
    qQ3,
    qQT,
    qS1,
    qS2,
    qS3,
    qST,
    qPF1,
    qPF2,
    qPF3,
    qPFT,
    qFreq,
    qIn,
    qVoltageU2,
    qCurrentU2,
    kQuantityCount
};

struct QuantityInfo {
    const char* column;  // its title in files for one computed per row; nullptr for a reading
    int reading;         // the log column it comes from, -1 for one computed per row
    bool rms;            // aggregated as the RMS of the samples, else as their mean
    const char* unit;
};

// One row per quantity: the intervals CSV, the JSON statistics and the PDF read it.
extern const std::array<QuantityInfo, kQuantityCount> kQuantities;

// How `wiring` has a quantity: a reading's as the readings table says, so a three-wire report
// has what three-wire measures and the Uca it derives; one computed per row is there in both.
Presence presenceOf(Quantity q, int wiring);
// A quantity's name in `wiring`: a reading's as the readings table names it ("Uab").
QString nameOf(Quantity q, int wiring);
// Its title in files: a reading's is the log's own column title in `wiring` ("Uab (V)",
// "Uca (V)").
QString columnOf(Quantity q, int wiring);

struct ReportOptions {
    std::optional<double> nominalVoltage;  // default: from the wiring
    double nominalFrequency = 50.0;
    // The period; a bound given without a UTC offset is the log's own clock time, as its rows
    // show it (milliseconds since 1970 of that wall-clock time).
    std::optional<std::int64_t> fromUtcMs, toUtcMs;
    bool fromLogClock = false, toLogClock = false;
    // Only this wiring's rows; without it, a log that changes wiring gets a section per wiring.
    std::optional<MeasFrame::WiringCode> wiring;
    QString title;                           // default: from the log's name
    QString site, instrument, operatorName;  // for the cover, when given
};

// The nominal values an operator may give, on the command line or in the window.
inline constexpr double kNominalVoltageMin = 50, kNominalVoltageMax = 1000;
inline constexpr int kNominalFrequencies[] = {50, 60};
// A nominal voltage from kNominalVoltageMin to kNominalVoltageMax V; none for anything else.
std::optional<double> nominalVoltageOption(const QString& text);
// "50" or "60" Hz; none for anything else.
std::optional<double> nominalFrequencyOption(const QString& text);

// Min, mean and max of the samples of one quantity in one interval, with their count.
struct Aggregate {
    int n = 0;
    double sum = 0, sumSq = 0;
    double min = 0, max = 0;

    void add(double x);
    double value(bool rms) const;
};

struct Interval {
    Instant start;
    int rows = 0;
    std::array<Aggregate, kQuantityCount> q{};
};

enum class Parameter { voltage, frequency, voltageUnbalance };
const char* parameterName(Parameter p);

// One line of the EN 50160 table over some weeks of the period.
struct Assessment {
    Instant from, to;  // the interval of time assessed
    int valid = 0;
    int outside95 = 0;
    std::optional<int> outside100;  // none for unbalance, which has no such band
    std::optional<double> worst;
    Instant worstTime;
    // None without a valid interval.
    std::optional<bool> pass;
};

struct ComplianceLine {
    Parameter parameter;
    int phase = 0;  // 1 to 3; 0 for the frequency
    Assessment total;
    std::vector<Assessment> weeks;  // one per week of the period
};

struct Statistics {
    int n = 0;  // valid 10-minute values
    double min = 0, mean = 0, max = 0, p95 = 0;
};

// What the readings show beyond the ±10 % band of the nominal voltage on one phase, from the
// row that left the band to the first row back in it. Seen in the log's readings only: no
// class A dip or swell assessment.
struct VoltageEvent {
    int phase = 1;
    bool swell = false;  // above the band; else below (a dip or an interruption)
    Instant start, end;
    double extreme = 0;       // the lowest (dip) or highest (swell) voltage seen
    double depthPercent = 0;  // how far it went from the nominal, in % of the nominal
    // The readings stop while it lasts (a gap, a change of wiring, the end of the log): `end`
    // is the last reading, and its true end is unknown.
    bool endUnknown = false;
};

// More time than this many sampling intervals without a row is a gap no event spans.
inline constexpr int kEventGapIntervals = 3;

struct FindingSeen {
    QString kind;
    QString text;
    Instant first, last;
    qint64 rows = 0;
};

struct SiteReport {
    QString title;
    QString site, instrument, operatorName;
    QStringList logs;
    MeasFrame::WiringCode wiring = MeasFrame::wiring3L1N;
    double nominalVoltage = 230.0;
    double nominalFrequency = 50.0;
    Instant from, to;     // first and last sample
    Instant periodStart;  // the first interval's start
    Instant periodEnd;    // the last interval's end: where the period ends
    int weeks = 0;        // weeks (or the part of one) the table is split in
    bool shorterThanAWeek = false;
    qint64 samples = 0;
    double samplingSeconds = 0;  // the median spacing of the rows
    qint64 gaps = 0;             // spacings over twice the sampling interval
    double gapSeconds = 0;       // the time they leave without samples
    qint64 emptyCells = 0;
    qint64 rowsNotLater = 0, rowsUnreadable = 0, rowsOutsidePeriod = 0;
    QString firstUnreadable;
    int validIntervals = 0, invalidIntervals = 0;
    // Intervals of the period that hold rows of another wiring only (a log that changes
    // wiring): neither valid nor invalid here, they are that wiring's section's.
    int otherWiringIntervals = 0;
    // Every 10-minute interval of the period that holds a sample, in time order.
    std::vector<Interval> intervals;
    std::vector<ComplianceLine> compliance;
    std::array<std::optional<Statistics>, kQuantityCount> statistics{};
    // P1, P2, P3, PT and Q1, Q2, Q3, QT over the valid time.
    std::array<std::optional<double>, 4> energyKwh{}, energyKvarh{};
    std::optional<double> peakDemandKw;
    Instant peakDemandTime;
    // Rows whose voltages (currents) turn the inverse way: their unbalance is no figure, as it
    // is not meaningful until the sequence is corrected.
    qint64 voltageInverseRows = 0, currentInverseRows = 0;
    bool wiringChecked = true;
    std::vector<FindingSeen> findings;
    std::vector<VoltageEvent> events;  // the first kMaxEvents, in time order
    qint64 eventsNotListed = 0;
    // Per phase: the 95 % value of |U - Un| of the 10-minute values, in % of the nominal.
    std::array<std::optional<double>, 3> deviationP95Percent{};
    // Rows of another wiring: left out with --wiring, or reported in `sections`.
    qint64 rowsOtherWiring = 0;
    // A log that changes wiring: the report of each further wiring, in the order met.
    std::vector<SiteReport> sections;

    bool intervalValid(const Interval& interval) const;
    bool quantityValid(const Interval& interval, Quantity q) const;
    // The 10-minute value, absent when the interval holds too few samples of it.
    std::optional<double> value(const Interval& interval, Quantity q) const;
    // The samples a 10-minute interval holds when none is missing.
    double expectedSamples() const { return 600.0 / samplingSeconds; }
    // The UTC offset of the log's clock at `utcMs`: that of the interval with samples that
    // starts last before it.
    int offsetAt(std::int64_t utcMs) const;
};

inline constexpr int kMaxEvents = 500;

// The report's wiring check runs on one row in kWiringCheckStride; on the rows where the
// readings change shape and on those between two checked rows that disagree too, as long as no
// more than one row in kWiringCheckShare has been checked for these.
inline constexpr int kWiringCheckStride = 30;
inline constexpr int kWiringCheckShare = 80;

// Reads the logs once and computes the report; an error text when there is none to make.
struct ReportResult {
    std::optional<SiteReport> report;
    QString error;
    bool unreadable = false;  // a log could not be read or is no live log
    bool badPeriod = false;   // a --from or --to the log's clock cannot place
    QStringList notes;        // what was passed over, for the operator
};
ReportResult makeReport(const QStringList& logs, const ReportOptions& options);

// The title a log's name gives: "Live-20261216-140321" for ~/Korvane/Live-20261216-140321.csv.
QString titleFromLog(const QString& path);

}  // namespace Report
