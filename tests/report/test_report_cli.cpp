// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli report over synthetic live logs with known answers: the numbers of --json
// exactly, the 10-minute CSV, the errors and their exit codes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>

#include "SyntheticLog.h"

using namespace Synthetic;

namespace {

constexpr int kCet = 3600;
constexpr int kCest = 7200;
// With kStep this gives 300 rows to an interval, the figure behind the sample counts below. kStep
// must divide it evenly for write() to place whole intervals.
constexpr std::int64_t kInterval = 10 * kMinute;
constexpr std::int64_t kStep = 2 * kSecond;

// `out` keeps the raw bytes, since a run may write a PDF to standard output. `json` is filled by
// report() alone and stays empty after a plain runCli().
struct CliRun {
    int exit = -1;
    QJsonObject json;
    QByteArray out, err;
};

CliRun runCli(const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(KORVANE_CLI), arguments);
    cli.waitForFinished(120000);
    CliRun run;
    // A crash or a run killed by a signal reports -1, which no test expects as an exit code.
    run.exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    return run;
}

// The report of `logs` with its JSON on standard output.
CliRun report(const QStringList& logs, const QStringList& more = {}) {
    // Puts the logs first, then --json -, then the further options. Standard output therefore
    // carries the JSON, and messages are looked for in `err`.
    CliRun run = runCli(QStringList{"report"} + logs + QStringList{"--json", "-"} + more);
    run.json = QJsonDocument::fromJson(run.out).object();
    return run;
}

// Phase 0 asks for a line about the whole network, such as frequency or unbalance, whose phase is
// null in the JSON. With no matching line the result is an empty object, whose numbers read 0 and
// flags false, so a check on "valid" tells it from a line without deviations.
QJsonObject compliance(const QJsonObject& json, const QString& parameter, int phase) {
    for (const QJsonValue& v : json["compliance"].toArray()) {
        const QJsonObject line = v.toObject();
        if (line["parameter"].toString() == parameter &&
            (phase == 0 ? line["phase"].isNull() : line["phase"].toInt() == phase))
            return line;
    }
    return {};
}

// u2 in per cent of three phasors (V, degrees), rounded as the JSON gives it.
double u2Percent(std::array<double, 3> volts, std::array<double, 3> degrees) {
    // `a` turns a phasor by 120 degrees. With angles 0, 240 and 120 it brings three equal voltages
    // into line for the positive sequence and makes them cancel for the negative one. The usual
    // factor of a third drops out of the ratio.
    const std::complex<double> a = std::polar(1.0, 2 * std::numbers::pi / 3);
    std::array<std::complex<double>, 3> u;
    for (int k = 0; k < 3; ++k) u[k] = std::polar(volts[k], degrees[k] * std::numbers::pi / 180);
    const double positive = std::abs(u[0] + a * u[1] + a * a * u[2]);
    const double negative = std::abs(u[0] + a * a * u[1] + a * u[2]);
    // Rounds the percentage to two decimals. For 206, 230 and 230 V at 0, 240 and 120 degrees the
    // sums are 24 and 666 V, so the result is 3.6.
    return std::round(10000 * negative / positive) / 100;
}

// Energies are given to three decimals in the JSON. Rounding the expected value the same way
// allows an exact comparison.
double rounded3(double x) {
    return std::round(x * 1000) / 1000;
}

// GoogleTest builds a new fixture for each test, so each has its own temporary folder and file
// names can repeat between tests.
class ReportCli : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // `intervals` whole 10-minute intervals at 2 s from `start`, each row's tail chosen by
    // `tailOf(interval, row)`; an empty tail leaves the row out.
    void write(const QString& name, std::int64_t start, int intervals, int offset,
               const std::function<QByteArray(int interval, int row)>& tailOf) const {
        // Local to the method, so the file is closed by the time write() returns and a report can
        // read it straight away.
        Writer log(path(name));
        for (int i = 0; i < intervals; ++i)
            for (int k = 0; k < kInterval / kStep; ++k) {
                // Row times come from the interval and row numbers, not from a running clock. A
                // row left out makes a real gap and does not shift the rows after it.
                const QByteArray tail = tailOf(i, k);
                if (!tail.isEmpty()) log.row(start + i * kInterval + k * kStep, offset, tail);
            }
    }
    QTemporaryDir dir;
    const QByteArray normal = tail(site());
};

// A week at 2 s with a gap of 80 minutes; phase 1 sits at 206 V (below 230 V - 10 %, above
// -15 %) in every 16th interval. 5 % of the valid intervals pass the 95 % rule, 6 % fail it.
struct WeekCase {
    // Low intervals are numbers 1, 17, 33 and so on, so 1008 intervals have room for 63 of them.
    // The ones next to the gap are 593 and 609, which means that none falls into 600 to 607 and
    // each low interval is a valid one.
    int lowIntervals;
    bool pass;
};
class WeekOfOneLowPhase : public ReportCli, public ::testing::WithParamInterface<WeekCase> {};

TEST_P(WeekOfOneLowPhase, CountsTheValidIntervalsOutsideTheBandPerPhase) {
    const WeekCase c = GetParam();
    Sim::Readings low = site();
    // The band of 10 % ends at 207 V and the one of 15 % at 195.5 V. So 206 V counts as outside
    // the first and inside the second.
    low.volts[0] = 206;
    const QByteArray lowTail = tail(low);
    const std::int64_t start = utc(2026, 3, 2, 0, 0, kCet);
    const auto isLow = [&](int i) { return i % 16 == 1 && i / 16 < c.lowIntervals; };
    // Seven days of 144 intervals make 1008. Eight are left empty, which gives the round 1000
    // valid ones that the shares are worked out from.
    write("week.csv", start, 1008, kCet, [&](int i, int) {
        if (i >= 600 && i < 608) return QByteArray();  // the gap
        return isLow(i) ? lowTail : normal;
    });
    const CliRun run = report({path("week.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonObject& j = run.json;
    EXPECT_EQ(j["samples"].toInt(), 1000 * 300);
    EXPECT_EQ(j["intervals"]["valid"].toInt(), 1000);
    EXPECT_EQ(j["intervals"]["invalid"].toInt(), 8);
    EXPECT_EQ(j["gaps"].toInt(), 1);
    EXPECT_EQ(j["sampling_interval_s"].toDouble(), 2.0);
    EXPECT_EQ(j["weeks"].toInt(), 1);
    EXPECT_FALSE(j["shorter_than_a_week"].toBool());
    EXPECT_EQ(j["period"]["from"].toString(), "2026-03-02T00:00:00.000+01:00");
    // "to" is the time of the last row, two seconds before midnight, not the end of its interval.
    EXPECT_EQ(j["period"]["to"].toString(), "2026-03-08T23:59:58.000+01:00");

    const QJsonObject u1 = compliance(j, "voltage", 1);
    EXPECT_EQ(u1["valid"].toInt(), 1000);
    EXPECT_EQ(u1["outside_95"].toInt(), c.lowIntervals);
    EXPECT_EQ(u1["outside_100"].toInt(), 0);
    // n of 1000 intervals is n / 10 per cent. 50 gives exactly 5 %, which still passes, and 60
    // gives 6 %, which does not.
    EXPECT_EQ(u1["share_outside_95_percent"].toDouble(), c.lowIntervals / 10.0);
    EXPECT_EQ(u1["pass"].toBool(), c.pass);
    EXPECT_EQ(u1["worst"].toDouble(), 206.0);
    // All the low intervals are equally bad, and the first of them, interval 1 at 00:10, is the
    // one reported.
    EXPECT_EQ(u1["worst_time"].toString(), "2026-03-02T00:10:00.000+01:00");
    for (int phase : {2, 3}) {
        const QJsonObject u = compliance(j, "voltage", phase);
        EXPECT_EQ(u["outside_95"].toInt(), 0);
        EXPECT_EQ(u["pass"].toBool(), true);
        EXPECT_EQ(u["worst"].toDouble(), 230.0);
    }
    const QJsonObject f = compliance(j, "frequency", 0);
    // Frequency is judged in windows of 10 seconds, 60 to an interval. The windows in the gap hold
    // no rows and are not counted.
    EXPECT_EQ(f["valid"].toInt(), 1000 * 60);
    EXPECT_EQ(f["outside_95"].toInt(), 0);
    EXPECT_EQ(f["pass"].toBool(), true);
    const QJsonObject u2 = compliance(j, "voltage_unbalance", 0);
    // One low phase also unbalances the three, so the same intervals fall outside here. This
    // parameter has no second, absolute limit, hence the null below.
    EXPECT_EQ(u2["outside_95"].toInt(), c.lowIntervals);
    EXPECT_TRUE(u2["outside_100"].isNull());
    EXPECT_EQ(u2["worst"].toDouble(), u2Percent({206, 230, 230}, {0, 240, 120}));
    EXPECT_EQ(u2["pass"].toBool(), c.pass);

    // 2.3 kW per phase, 2.06 kW on phase 1 at 206 V, over 1000 valid intervals of 1/6 h.
    const int n = c.lowIntervals;
    // Each interval is a sixth of an hour. For n = 50 this is (950 * 2.3 + 50 * 2.06) / 6 =
    // 381.333 kWh.
    EXPECT_EQ(j["energy_kwh"]["1"].toDouble(), rounded3(((1000 - n) * 2.3 + n * 2.06) / 6));
    // A low interval carries 2.06 + 2.3 + 2.3 = 6.66 kW. For n = 50 the total is (950 * 6.9 + 50 *
    // 6.66) / 6 = 1148 kWh.
    EXPECT_EQ(j["energy_kwh"]["total"].toDouble(), rounded3(((1000 - n) * 6.9 + n * 6.66) / 6));
    EXPECT_EQ(j["energy_kvarh"]["total"].toDouble(), 0.0);
    EXPECT_EQ(j["peak_demand"]["kw"].toDouble(), 6.9);
    // Most intervals share the peak of 6.9 kW, and the earliest is the one named.
    EXPECT_EQ(j["peak_demand"]["time"].toString(), "2026-03-02T00:00:00.000+01:00");
    // A phase that is merely low must not be taken for a wiring mistake.
    EXPECT_TRUE(j["wiring_findings"].toArray().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(FivePerCentPassesSixFails, WeekOfOneLowPhase,
                         ::testing::Values(WeekCase{50, true}, WeekCase{60, false}));

// An hour at 2 s with the frequency off for single 10-second windows.
struct FrequencyCase {
    // The expected counts are of 10-second windows. `worst` is the value farthest from `grid`,
    // above or below it, and `worstTime` the start of its window.
    int grid;                        // nominal Hz
    std::vector<double> excursions;  // 10-second windows, at 10:20, 10:40, ...
    int outside95, outside100;
    bool pass;
    double worst;
    const char* worstTime;
};
class FrequencyExcursion : public ReportCli, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyExcursion, JudgesTenSecondMeans) {
    const FrequencyCase c = GetParam();
    std::vector<QByteArray> tails;
    Sim::Readings steady = site();
    steady.hertz = c.grid;
    const QByteArray normal = tail(steady);
    for (double hz : c.excursions) {
        Sim::Readings r = site();
        r.hertz = hz;
        tails.push_back(tail(r));
    }
    write("hour.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet, [&](int i, int k) {
        // Interval 2 gives window 0 and interval 4 gives window 1. Interval 0 gives -1 and is
        // ruled out by the condition below. The hour has room for two excursions and no more.
        const int window = i / 2 - 1;  // intervals 2 and 4: 10:20, 10:40
        // The first five rows of an interval are ten seconds and fill exactly one window. The
        // window's mean is then the planted frequency itself, not a mixture with the nominal one.
        if (i % 2 == 0 && window >= 0 && window < int(tails.size()) && k < 5) return tails[window];
        return normal;
    });
    const CliRun run = report({path("hour.csv")}, {"--frequency", QString::number(c.grid)});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.json["nominal_frequency"].toInt(), c.grid);
    const QJsonObject f = compliance(run.json, "frequency", 0);
    // An hour holds 360 windows of 10 seconds, so a single one is 0.28 % of them.
    EXPECT_EQ(f["valid"].toInt(), 360);
    EXPECT_EQ(f["outside_95"].toInt(), c.outside95);
    EXPECT_EQ(f["outside_100"].toInt(), c.outside100);
    EXPECT_EQ(f["pass"].toBool(), c.pass);
    EXPECT_EQ(f["worst"].toDouble(), c.worst);
    EXPECT_EQ(f["worst_time"].toString(), c.worstTime);
    EXPECT_TRUE(run.json["shorter_than_a_week"].toBool());
}

// The bands are percentages of the nominal frequency. At 60 Hz the narrow one is 59.4 to 60.6 Hz
// and the wide one ends at 62.4 Hz, so 59.3 Hz leaves the first and 62.5 Hz leaves both.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyExcursion,
    ::testing::Values(
        // One window in 360 outside 49.5..50.5 Hz: 0.28 %, within the 0.5 % allowed.
        FrequencyCase{50, {49.40}, 1, 0, true, 49.4, "2026-03-02T10:20:00.000+01:00"},
        // Below 47 Hz once is a fail, whatever the share.
        FrequencyCase{50, {49.40, 46.90}, 2, 1, false, 46.9, "2026-03-02T10:40:00.000+01:00"},
        // Above 50.5 Hz, within +4 %.
        FrequencyCase{50, {50.60}, 1, 0, true, 50.6, "2026-03-02T10:20:00.000+01:00"},
        // A 60 Hz grid: 59.3 Hz is 1.2 % low, 62.5 Hz is over +4 %.
        FrequencyCase{60, {59.30, 62.50}, 2, 1, false, 62.5, "2026-03-02T10:40:00.000+01:00"}));

// Each week is judged on its own: one low interval in a week of six valid ones fails it, though
// it is under 5 % of the whole period's.
TEST_F(ReportCli, EveryWeekOfThePeriodIsJudgedOnItsOwn) {
    Sim::Readings low = site();
    // Below the 207 V of the 95 % rule but above the 195.5 V limit, so that a failure can come
    // from the share alone.
    low.volts[0] = 200;
    const QByteArray lowTail = tail(low);
    const std::int64_t start = utc(2026, 3, 2, 0, 0, kCet);
    write("first.csv", start, 30, kCet, [&](int, int) { return normal; });
    // The second log begins at noon one week later, with most of a week without rows before it.
    // Its low interval is the fourth, at 12:30.
    write("second.csv", start + 7 * kDay + 12 * kHour, 6, kCet,
          [&](int i, int) { return i == 3 ? lowTail : normal; });
    const CliRun run = report({path("first.csv"), path("second.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.json["weeks"].toInt(), 2);
    EXPECT_EQ(run.json["intervals"]["valid"].toInt(), 36);
    // Counts every interval from the first reading to the end of the second log: 1008 of the first
    // week, 72 up to noon, 6 with rows, less the 36 valid ones. That leaves 1050.
    EXPECT_EQ(run.json["intervals"]["invalid"].toInt(), 7 * 144 + 72 + 6 - 36);
    const QJsonObject u1 = compliance(run.json, "voltage", 1);
    EXPECT_EQ(u1["valid"].toInt(), 36);
    EXPECT_EQ(u1["outside_95"].toInt(), 1);
    // 1 of 36 intervals is 2.78 %, which the 5 % rule would accept over the whole period. In its
    // own week it is 1 of 6, and that fails the parameter.
    EXPECT_EQ(u1["share_outside_95_percent"].toDouble(), 2.78);
    EXPECT_EQ(u1["pass"].toBool(), false);
    const QJsonArray weeks = u1["weeks"].toArray();
    ASSERT_EQ(weeks.size(), 2);
    EXPECT_EQ(weeks[0]["valid"].toInt(), 30);
    EXPECT_EQ(weeks[0]["pass"].toBool(), true);
    EXPECT_EQ(weeks[0]["from"].toString(), "2026-03-02T00:00:00.000+01:00");
    EXPECT_EQ(weeks[1]["valid"].toInt(), 6);
    EXPECT_EQ(weeks[1]["outside_95"].toInt(), 1);
    EXPECT_EQ(weeks[1]["pass"].toBool(), false);
    // The second week starts at midnight seven days after the first, twelve hours before its first
    // reading. It ends with the log's last interval at 13:00.
    EXPECT_EQ(weeks[1]["from"].toString(), "2026-03-09T00:00:00.000+01:00");
    EXPECT_EQ(weeks[1]["to"].toString(), "2026-03-09T13:00:00.000+01:00");
}

TEST_F(ReportCli, AngleOnlyUnbalanceOfTwoAndAHalfPerCentFails) {
    Sim::Readings r = site();
    // Phase 2 normally stands at 240 degrees. The extra 4.3 degrees give about 2.5 % unbalance
    // although no voltage differs from another, so a check of magnitudes alone would find nothing.
    r.voltPhasor[1] = 244.3;  // magnitudes all 230 V
    const QByteArray turned = tail(r);
    write("u2.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet, [&](int, int) { return turned; });
    const CliRun run = report({path("u2.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonObject u2 = compliance(run.json, "voltage_unbalance", 0);
    EXPECT_EQ(u2["valid"].toInt(), 6);
    EXPECT_EQ(u2["outside_95"].toInt(), 6);
    EXPECT_EQ(u2["pass"].toBool(), false);
    EXPECT_EQ(u2["worst"].toDouble(), u2Percent({230, 230, 230}, {0, 244.3, 120}));
    // Checked against the formula above and against the plain number, so that a mistake in
    // u2Percent cannot hide one in the report.
    EXPECT_EQ(u2["worst"].toDouble(), 2.5);
    EXPECT_EQ(compliance(run.json, "voltage", 2)["outside_95"].toInt(), 0);
}

// Rows left out of an interval: it stays valid with half its samples, not with fewer.
TEST_F(ReportCli, IntervalsWithUnderHalfTheirSamplesAreInvalidAndNotFilledIn) {
    write("gaps.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet, [&](int i, int k) {
        if (i == 1 && k < 180) return QByteArray();  // 6 min missing: 120 of 300
        if (i == 3 && k < 150) return QByteArray();  // 5 min missing: 150 of 300
        return normal;
    });
    const CliRun run = report({path("gaps.csv")}, {"--intervals", path("10min.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.json["intervals"]["valid"].toInt(), 5);
    EXPECT_EQ(run.json["intervals"]["invalid"].toInt(), 1);
    EXPECT_EQ(run.json["gaps"].toInt(), 2);
    EXPECT_EQ(compliance(run.json, "voltage", 1)["valid"].toInt(), 5);

    QFile csv(path("10min.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The lines end in CR LF and are split at the LF, which leaves a CR on each. The checks below
    // look at the beginnings only, so it does not matter.
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 6 + 1);  // header, six intervals, after the last line end
    EXPECT_TRUE(lines[0].startsWith("start,wiring,samples,valid,U1 (V),U2 (V),U3 (V),I1 (A)"));
    EXPECT_TRUE(lines[1].startsWith("2026-03-02T10:00:00+01:00,3L-1N,300,1,230.000,230.000,"));
    // An invalid interval keeps its line and its count of 120 samples, but its cells are empty
    // instead of holding a mean of too few rows.
    EXPECT_TRUE(lines[2].startsWith("2026-03-02T10:10:00+01:00,3L-1N,120,0,,,,,"));
    // Exactly half, 150 of 300, is still enough for a valid interval.
    EXPECT_TRUE(lines[4].startsWith("2026-03-02T10:30:00+01:00,3L-1N,150,1,230.000,"));
}

// From summer to winter time: 01:00+02:00 to 04:00+01:00 is four hours, 02:00 to 03:00 twice.
TEST_F(ReportCli, DaylightSavingChangeNeitherLosesNorDoublesIntervals) {
    Sim::Readings low = site();
    low.volts[0] = 200;
    const QByteArray lowTail = tail(low);
    const std::int64_t start = utc(2026, 10, 25, 1, 0, kCest);
    // 03:00 summer time is the moment the clock goes back to 02:00, so the rows from here on carry
    // the winter offset.
    const std::int64_t change = utc(2026, 10, 25, 3, 0, kCest);
    Writer log(path("dst.csv"));
    // Runs in UTC, where the night has no jump. Four hours are 24 intervals, whatever the clock
    // shows.
    for (std::int64_t t = start; t < start + 4 * kHour; t += kStep) {
        const bool winter = t >= change;
        // The second 02:30 of the night, in winter time.
        const bool isLow = winter && t >= change + 30 * kMinute && t < change + 40 * kMinute;
        log.row(t, winter ? kCet : kCest, isLow ? lowTail : normal);
    }
    // The Writer lives until the end of the test here, so it is closed by hand before the command
    // reads the file.
    log.close();
    const CliRun run = report({path("dst.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.json["intervals"]["valid"].toInt(), 24);
    EXPECT_EQ(run.json["intervals"]["invalid"].toInt(), 0);
    EXPECT_EQ(run.json["gaps"].toInt(), 0);
    EXPECT_EQ(run.json["period"]["from"].toString(), "2026-10-25T01:00:00.000+02:00");
    EXPECT_EQ(run.json["period"]["to"].toString(), "2026-10-25T03:59:58.000+01:00");
    const QJsonObject u1 = compliance(run.json, "voltage", 1);
    EXPECT_EQ(u1["outside_95"].toInt(), 1);
    EXPECT_EQ(u1["worst"].toDouble(), 200.0);
    // The same clock time occurs an hour earlier with +02:00. The offset shows that the low
    // interval was put on the right side of the change.
    EXPECT_EQ(u1["worst_time"].toString(), "2026-10-25T02:30:00.000+01:00");
}

TEST_F(ReportCli, ThreeWireLogIsJudgedLineToLineAgainst400Volts) {
    Sim::Readings low = threeWireSite();
    low.volts[0] = 350;  // Uab below 360 V
    const QByteArray lowTail = tail(low), normal3L = tail(threeWireSite());
    // Intervals 2 and 4 are low, two of six, far above the allowed share.
    write("3L.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet,
          [&](int i, int) { return i == 2 || i == 4 ? lowTail : normal3L; });
    const CliRun run = report({path("3L.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_EQ(run.json["wiring"].toString(), "3L");
    EXPECT_EQ(run.json["nominal_voltage"].toDouble(), 400.0);
    // Under three-wire the phase numbers 1, 2 and 3 stand for Uab, Uca and Ucb.
    const QJsonObject uab = compliance(run.json, "voltage", 1);
    EXPECT_EQ(uab["outside_95"].toInt(), 2);
    EXPECT_EQ(uab["pass"].toBool(), false);
    EXPECT_EQ(uab["worst"].toDouble(), 350.0);
    // Uca is what Uab and Ucb leave: |400 V at 90 deg - 350 V at 30 deg|.
    const QJsonObject uca = compliance(run.json, "voltage", 2);
    EXPECT_EQ(uca["valid"].toInt(), 6);
    // The angle between the two is 60 degrees: 400² + 350² - 400 * 350 = 142500, whose root is
    // 377.49 V. That is above 360 V, so Uca stays inside the band.
    EXPECT_EQ(uca["worst"].toDouble(), std::round(std::sqrt(142500.0) * 100) / 100);
    EXPECT_EQ(uca["outside_95"].toInt(), 0);
    EXPECT_EQ(compliance(run.json, "voltage", 3)["worst"].toDouble(), 400.0);
    // The energies of the two wattmeter rows add up to the total; there is no second row.
    const QJsonObject energy = run.json["energy_kwh"].toObject();
    EXPECT_TRUE(energy["2"].isNull());
    // Three energies, each rounded to three decimals, can be off by 0.0015 together, hence the
    // tolerance.
    EXPECT_NEAR(energy["1"].toDouble() + energy["3"].toDouble(), energy["total"].toDouble(), 0.002);
    EXPECT_GT(energy["total"].toDouble(), 0);
    EXPECT_TRUE(run.json["wiring_findings"].toArray().isEmpty()) << run.out.toStdString();
    // With --nominal the bands move.
    const CliRun at380 = report({path("3L.csv")}, {"--nominal", "380"});
    // A nominal 380 V puts the lower limit at 342 V, and the 350 V rows are inside it.
    EXPECT_EQ(compliance(at380.json, "voltage", 1)["outside_95"].toInt(), 0);
}

TEST_F(ReportCli, OverloadedCellsCountNoSampleOfTheirReading) {
    NumericReply ol = reply(site());
    ol.value[rdU1].reset();  // the panel showed OL
    const QByteArray olTail = tail(ol);
    write("ol.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet, [&](int i, int k) {
        // Interval 0 keeps 100 of 300 values of U1, under half, and interval 1 keeps 200. So U1
        // loses one interval and not two.
        if ((i == 0 && k < 200) || (i == 1 && k < 100)) return olTail;
        return normal;
    });
    const CliRun run = report({path("ol.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    // 200 empty cells in the first interval and 100 in the second.
    EXPECT_EQ(run.json["empty_cells"].toInt(), 300);
    // The rows themselves are there, so the interval stays valid as a whole. Validity is then
    // judged again for each reading.
    EXPECT_EQ(run.json["intervals"]["valid"].toInt(), 6);
    EXPECT_EQ(compliance(run.json, "voltage", 1)["valid"].toInt(), 5);
    EXPECT_EQ(compliance(run.json, "voltage", 2)["valid"].toInt(), 6);
    // Unbalance needs all three voltages and so loses the interval that U1 loses, while U2 keeps
    // all six.
    EXPECT_EQ(compliance(run.json, "voltage_unbalance", 0)["valid"].toInt(), 5);
}

TEST_F(ReportCli, LogsOfOneSiteAreJoinedInTimeOrder) {
    const std::int64_t start = utc(2026, 3, 2, 10, 0, kCet);
    write("whole.csv", start, 6, kCet, [&](int, int) { return normal; });
    write("first.csv", start, 3, kCet, [&](int, int) { return normal; });
    // The second log starts ten rows before the first ends, as two loggers might.
    Writer second(path("second.csv"));
    // Starts 20 seconds before the first log ends, so ten rows carry times which that log already
    // has.
    for (std::int64_t t = start + 3 * kInterval - 10 * kStep; t < start + 6 * kInterval; t += kStep)
        second.row(t, kCet, normal);
    second.close();
    const CliRun whole = report({path("whole.csv")});
    // Given in the wrong order on purpose. The report has to sort the logs by time, which the
    // check of "logs" below confirms.
    const CliRun joined = report({path("second.csv"), path("first.csv")});
    ASSERT_EQ(joined.exit, 0) << joined.err.toStdString();
    // The ten overlapping rows are dropped and announced. Counted twice, they would raise the
    // samples and the energy above those of the whole log.
    EXPECT_TRUE(joined.err.contains("passed over 10 row(s) not later than the row before"))
        << joined.err.toStdString();
    EXPECT_EQ(joined.json["logs"].toArray().at(0).toString(), path("first.csv"));
    for (const char* key : {"samples", "intervals", "compliance", "period", "energy_kwh"})
        EXPECT_EQ(joined.json[key], whole.json[key]) << key;
}

TEST_F(ReportCli, WrongInputsAndOutputsAreRefusedWithTheirExitCodes) {
    write("log.csv", utc(2026, 3, 2, 10, 0, kCet), 1, kCet, [&](int, int) { return normal; });
    {
        QFile taken(path("taken.pdf"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
        QFile table(path("table.csv"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        // A CSV with another header, to show that a file is recognised by its header and not by
        // its name.
        table.write(ReadingsCsv::tableHeader());
    }
    Writer mixed(path("mixed.csv"));
    mixed.row(utc(2026, 3, 2, 10, 0, kCet), kCet, normal);
    // One row of each wiring: the file is a proper live log, but neither wiring has enough rows to
    // report on.
    mixed.row(utc(2026, 3, 2, 10, 0, kCet) + kStep, kCet, tail(threeWireSite()));
    mixed.close();
    Writer single(path("single.csv"));
    single.row(utc(2026, 3, 2, 10, 0, kCet), kCet, normal);
    single.close();

    // Exit code 2 stands for arguments or files that are refused, and 1 for logs that were read
    // but give no report.
    struct Case {
        QStringList arguments;
        int exit;
        const char* says;
    };
    const QString log = path("log.csv");
    const std::vector<Case> cases{
        {{"report", log}, 2, "report needs --pdf FILE, --json FILE or --intervals FILE"},
        {{"report", "--json", "-"}, 2, "report needs at least one live log"},
        {{"report", log, "--pdf", path("taken.pdf")}, 2, "taken.pdf"},
        {{"report", log, "--json", "-", "--frequency", "55"}, 2, "--frequency takes 50 or 60"},
        {{"report", log, "--json", "-", "--nominal", "x"}, 2, "--nominal takes a voltage"},
        {{"report", log, "--json", "-", "--from", "soon"}, 2, "--from takes a time"},
        {{"report", log, "--json", "-", "--count", "3"}, 2, "Unknown option 'count'"},
        {{"report", path("table.csv"), "--json", "-"}, 2, "is not a live log of korvane"},
        {{"report", path("none.csv"), "--json", "-"}, 2, "cannot read"},
        {{"report", path("mixed.csv"), "--json", "-"}, 1, "no wiring of the logs holds readings"},
        {{"report", log, "--json", "-", "--wiring", "3L"}, 1, "the logs hold no 3L readings"},
        {{"report", log, "--json", "-", "--wiring", "4L"}, 2, "--wiring takes 3L-1N or 3L"},
        {{"report", log, "--json", "-", "--pdf", "-"}, 2, "only one of --pdf, --json"},
        {{"report", path("single.csv"), "--json", "-"}, 1, "a single reading"},
        {{"report", log, "--json", "-", "--from", "2027-01-01"},
         1,
         "no readings in the period asked for; the logs run from 2026-03-02T10:00:00+01:00 to "
         "2026-03-02T10:09:58+01:00 (for example --from 2026-03-02T10:00)"},
        {{"--timeout", "5", "report", log}, 2, "report takes its own options: give it first"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exit, c.exit) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.says))
            << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
    }
    QFile taken(path("taken.pdf"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    // The refused run must leave the existing file exactly as it was.
    EXPECT_EQ(taken.readAll(), "mine");
}

TEST_F(ReportCli, WiringFindingsSayWhenTheyFirstAndLastAppeared) {
    Sim::Readings reversed = site();
    // Turning the current's phasor by 180 degrees is what a reversed clamp does: the current keeps
    // its size and changes its sign.
    reversed.ampPhasor[1] += 180;  // clamp I2 the wrong way round
    const QByteArray reversedTail = tail(reversed);
    // Rows 30 to 89 of the interval that begins at 10:20 are 60 rows. The first is 60 seconds in,
    // at 10:21:00, and the last 178 seconds in, at 10:22:58.
    write("clamp.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet,
          [&](int i, int k) { return i == 2 && k >= 30 && k < 90 ? reversedTail : normal; });
    const CliRun run = report({path("clamp.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    const QJsonArray findings = run.json["wiring_findings"].toArray();
    // The same mistake may give further findings, so only the first one is looked at.
    ASSERT_GE(findings.size(), 1);
    const QJsonObject f = findings.at(0).toObject();
    EXPECT_EQ(f["kind"].toString(), "clamp_reversed");
    EXPECT_EQ(f["rows"].toInt(), 60);
    EXPECT_EQ(f["first"].toString(), "2026-03-02T10:21:00.000+01:00");
    EXPECT_EQ(f["last"].toString(), "2026-03-02T10:22:58.000+01:00");
}

TEST_F(ReportCli, FromAndToChooseThePeriod) {
    write("log.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet, [&](int, int) { return normal; });
    const CliRun run = report({path("log.csv")}, {"--from", "2026-03-02T10:20:00+01:00", "--to",
                                                  "2026-03-02T10:40+01:00"});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    // Twenty minutes at 2 s are 600 rows. The row at 10:40:00 itself is left out, or there would
    // be 601.
    EXPECT_EQ(run.json["samples"].toInt(), 600);
    EXPECT_EQ(run.json["intervals"]["valid"].toInt(), 2);
    EXPECT_EQ(run.json["intervals"]["invalid"].toInt(), 0);
    EXPECT_EQ(run.json["period"]["from"].toString(), "2026-03-02T10:20:00.000+01:00");
}

// Logs as they come from the field: their own spacing, a wiring change, a byte-order mark,
// LF line ends, three-wire. Each report says its interval, its sections and its names.
TEST_F(ReportCli, LogsOfEveryShapeGetTheirOwnIntervalSectionsAndNames) {
    const std::int64_t start = utc(2026, 3, 2, 10, 0, kCet);
    const QByteArray threeWire = tail(threeWireSite());
    // Writes one log of `length` at a spacing of `step` and returns its path, so that it can stand
    // directly in a case's arguments. `tailAt` gets the time since the start.
    const auto log = [&](const QString& name, std::int64_t step, std::int64_t length,
                         const std::function<QByteArray(std::int64_t)>& tailAt) {
        Writer w(path(name));
        for (std::int64_t t = 0; t < length; t += step) w.row(start + t, kCet, tailAt(t));
        return path(name);
    };
    // Reads the whole file before opening it again with Truncate, which empties it. The path is
    // returned for use in the arguments.
    const auto rewrite = [&](const QString& file, const std::function<QByteArray(QByteArray)>& f) {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = f(in.readAll());
        in.close();
        EXPECT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(bytes);
        return file;
    };
    const auto steady = [&](std::int64_t) { return normal; };
    const QString halfHour = log("half.csv", kStep, 30 * kMinute, steady);
    // Both wirings have 900 rows. The report leads with four-wire and gives three-wire as a
    // further section, unless --wiring picks one.
    const QString changed = log("changed.csv", kStep, kHour, [&](std::int64_t t) {
        return t < 30 * kMinute ? normal : threeWire;
    });

    struct Case {
        const char* name;
        QStringList arguments;
        double interval;
        QString wiring;
        QStringList sections;  // the wirings of the further sections
        // Rows of the leading section only: the log with a wiring change has 1800 rows and reports
        // 900.
        qint64 samples;
        const char* end;  // of the period: the end of its last 10-minute interval
        // Left empty for cases without a message. Every text contains the empty one, so the check
        // then passes.
        const char* says = "";
    };
    const char* half = "2026-03-02T10:30:00.000+01:00";
    const char* hour = "2026-03-02T11:00:00.000+01:00";
    const std::vector<Case> cases{
        {"1 s", {log("1s.csv", kSecond, kHour, steady)}, 1, "3L-1N", {}, 3600, hour},
        {"10 s", {log("10s.csv", 10 * kSecond, kHour, steady)}, 10, "3L-1N", {}, 360, hour},
        {"a wiring change", {changed}, 2, "3L-1N", {"3L"}, 900, half, "a section per wiring"},
        {"a wiring chosen",
         {changed, "--wiring", "3L"},
         2,
         "3L",
         {},
         900,
         hour,
         "left out 900 row(s) of another wiring"},
        {"a byte-order mark",
         {rewrite(log("bom.csv", kStep, 30 * kMinute, steady),
                  [](QByteArray b) { return "\xEF\xBB\xBF" + b; })},
         2,
         "3L-1N",
         {},
         900,
         half},
        {"LF line ends",
         {rewrite(log("lf.csv", kStep, 30 * kMinute, steady),
                  [](QByteArray b) { return b.replace("\r\n", "\n"); })},
         2,
         "3L-1N",
         {},
         900,
         half},
        {"three-wire",
         {log("3L.csv", kStep, 30 * kMinute, [&](std::int64_t) { return threeWire; })},
         2,
         "3L",
         {},
         900,
         half},
        {"site fields",
         {halfHour, "--site", "Bakery Smith", "--instrument", "MX 5 no. 17", "--operator",
          "A. Jones"},
         2,
         "3L-1N",
         {},
         900,
         half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first argument is the log and the rest are options, which report() places after its
        // own --json -.
        const CliRun run = report({c.arguments.front()}, c.arguments.mid(1));
        ASSERT_EQ(run.exit, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_EQ(run.json["sampling_interval_s"].toDouble(), c.interval);
        // The text about events must give the log's own spacing, because no event shorter than
        // that can be relied on to show.
        EXPECT_TRUE(run.json["events_basis"].toString().contains(
            QStringLiteral("one every %1 s").arg(c.interval)));
        EXPECT_EQ(run.json["wiring"].toString(), c.wiring);
        EXPECT_EQ(run.json["samples"].toInteger(), c.samples);
        QStringList sections;
        for (const QJsonValue section : run.json["sections"].toArray())
            sections << section["wiring"].toString();
        EXPECT_EQ(sections, c.sections);
        // Voltages under the readings table's names: three-wire's are line to line.
        QStringList names;
        for (int phase = 1; phase <= 3; ++phase)
            names << compliance(run.json, "voltage", phase)["name"].toString();
        // In three-wire the second name is the computed Uca, so the list also fixes which phase
        // number it goes by.
        const QStringList expectedNames =
            c.wiring == "3L" ? QStringList{"Uab", "Uca", "Ucb"} : QStringList{"U1", "U2", "U3"};
        EXPECT_EQ(names, expectedNames);
        EXPECT_EQ(run.json["period"]["end"].toString(), QLatin1String(c.end));
    }
    const CliRun cover = report({halfHour}, {"--site", "Bakery Smith", "--operator", "A. Jones"});
    EXPECT_EQ(cover.json["site"].toString(), "Bakery Smith");
    EXPECT_EQ(cover.json["operator"].toString(), "A. Jones");

    // The PDF to standard output.
    const CliRun pdf = runCli({"report", halfHour, "--pdf", "-"});
    EXPECT_EQ(pdf.exit, 0) << pdf.err.toStdString();
    EXPECT_TRUE(pdf.out.startsWith("%PDF-"));
    // Trimmed because a line end may follow the marker that closes a PDF. Together with the check
    // of the start, it shows that nothing else was written to standard output.
    EXPECT_TRUE(pdf.out.trimmed().endsWith("%%EOF"));
}

// --from and --to without an offset are the log's clock time, whatever the computer's zone.
TEST_F(ReportCli, FromAndToWithoutAnOffsetAreTheLogsClockTime) {
    write("log.csv", utc(2026, 3, 2, 10, 0, kCet), 6, kCet, [&](int, int) { return normal; });
    for (const char* zone : {"UTC", "America/New_York"}) {
        SCOPED_TRACE(zone);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Changes the zone for the child process alone. Read in either zone, 10:20 would be 10:20
        // or 15:20 UTC, after the log's end at 10:00 UTC, and the report would find no rows.
        env.insert("TZ", zone);
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(KORVANE_CLI), {"report", path("log.csv"), "--json", "-", "--from",
                                                "2026-03-02T10:20", "--to", "2026-03-02T10:40"});
        ASSERT_TRUE(cli.waitForFinished(60000));
        const QJsonObject json = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
        EXPECT_EQ(json["samples"].toInt(), 600);
        EXPECT_EQ(json["period"]["from"].toString(), "2026-03-02T10:20:00.000+01:00");
        EXPECT_EQ(json["period"]["end"].toString(), "2026-03-02T10:40:00.000+01:00");
    }
}

// A 1 s log with a planted drop to 20 V, a dip to 115 V and a swell to 270 V: each is one
// event with its phase, its start and end, its extreme and its depth in % of 230 V.
TEST_F(ReportCli, EventListShowsPlantedDipsAndSwells) {
    const std::int64_t start = utc(2026, 3, 2, 10, 0, kCet);
    const auto with = [](int phase, double volts) {
        Sim::Readings r = site();
        r.volts[phase - 1] = volts;
        return tail(r);
    };
    const QByteArray drop = with(1, 20), dip = with(2, 115), lowerDip = with(2, 110),
                     swell = with(3, 270);
    {
        Writer w(path("events.csv"));
        for (std::int64_t t = 0; t < 30 * kMinute; t += kSecond) {
            const std::int64_t s = t / kSecond;
            // The drop covers seconds 300 to 302, so it ends with the normal row at 303. Seconds
            // 600 and 601 differ in depth but have no normal row between them, and so form one dip
            // whose extreme is the lower 110 V.
            const QByteArray& row = s >= 300 && s < 303   ? drop
                                    : s == 600            ? dip
                                    : s == 601            ? lowerDip
                                    : s >= 900 && s < 904 ? swell
                                                          : normal;
            w.row(start + t, kCet, row);
        }
    }
    const CliRun run = report({path("events.csv")});
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    struct Expected {
        const char* start;
        const char* end;
        int phase;
        const char* kind;
        double extreme, depth;
    };
    // Depth is the distance from 230 V: (230 - 20) / 230 is 91.30 %, (230 - 110) / 230 is 52.17 %
    // and, for the swell, (270 - 230) / 230 is 17.39 %.
    const Expected expected[] = {
        {"2026-03-02T10:05:00.000+01:00", "2026-03-02T10:05:03.000+01:00", 1, "dip", 20, 91.30},
        {"2026-03-02T10:10:00.000+01:00", "2026-03-02T10:10:02.000+01:00", 2, "dip", 110, 52.17},
        {"2026-03-02T10:15:00.000+01:00", "2026-03-02T10:15:04.000+01:00", 3, "swell", 270, 17.39},
    };
    EXPECT_TRUE(run.json["events_basis"].toString().contains(
        QString::fromUtf8("beyond \u00b110 % of the nominal voltage, not a class A dip")));
    const QJsonArray events = run.json["events"].toArray();
    // Stops here on a different number of events, since the loop below indexes the array by the
    // expected ones.
    ASSERT_EQ(events.size(), std::ssize(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject e = events.at(i).toObject();
        EXPECT_EQ(e["start"].toString(), expected[i].start);
        EXPECT_EQ(e["end"].toString(), expected[i].end);
        EXPECT_EQ(e["phase"].toInt(), expected[i].phase);
        EXPECT_EQ(e["kind"].toString(), expected[i].kind);
        EXPECT_NEAR(e["extreme"].toDouble(), expected[i].extreme, 0.01);
        EXPECT_NEAR(e["depth_percent"].toDouble(), expected[i].depth, 0.01);
    }
    // The 95 % deviation of 10-minute values that hardly feel the events.
    EXPECT_LT(compliance(run.json, "voltage", 1)["deviation_p95_percent"].toDouble(), 1.0);
}

}  // namespace
