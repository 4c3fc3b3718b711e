// SPDX-License-Identifier: GPL-3.0-or-later
// The site report of a week of 1-second rows (604,800 rows, about 190 MB of live log) under
// three loads: steady, drifting and fast-moving. For each, korvane-cli report with its PDF
// against a plain `awk -F,` pass over the same file, CPU time side by side in one run (target:
// at most 3 times awk), with its wall time and peak resident memory; the log's parse alone
// against awk; and the report's wiring findings (each with its first and last row) against a
// check of every row of the log: equal on the steady load, the same findings on a moving one,
// with how many seconds their first and last rows are off.
//
// Each log is made before its runs, its rows from the simulated instrument's live readings,
// times every second in one UTC offset: steady cycles a pool of an hour of distinct rows;
// drifting moves every current by up to 30 % and its angle by up to 8 degrees over the hour;
// fast-moving draws each phase's current (20 to 100 %) and angle (within 20 degrees) anew every
// second, seeded. Each figure is the median of a few rounds; the parse, awk and the report
// alternate.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "export/ReadingsCsv.h"
#include "meas/WiringCheck.h"
#include "report/LogReader.h"
#include "report/SiteReport.h"
#include "sim/InstrumentModel.h"
#include "tests/report/EveryRowFindings.h"

namespace {

constexpr int kRows = 604'800;
constexpr int kPool = 3'600;  // an hour of distinct rows
constexpr int kRounds = 3;
constexpr double kCpuTargetTimesAwk = 3.0;
constexpr double kMemoryTargetMB = 300.0;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Load { steady, drifting, moving };

struct LoadCase {
    Load load;
    const char* name;
};
constexpr LoadCase kLoads[] = {
    {Load::steady, "steady"}, {Load::drifting, "drifting"}, {Load::moving, "fast-moving"}};

QByteArray tailOf(const Sim::Readings& readings) {
    const Frame frame = Sim::encodeMeasFrame(readings);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    const QByteArray row = ReadingsCsv::liveRow(QDateTime(), decodeReply(rec));
    return row.mid(row.indexOf(','));
}

// The cells after the time of each second's row, as `load` moves the simulated site's.
class Rows {
  public:
    explicit Rows(Load load) : load_(load) {
        if (load_ != Load::steady) return;
        for (int k = 0; k < kPool; ++k) pool_.push_back(tailOf(readings(k)));
    }
    QByteArray at(int second) {
        return load_ == Load::steady ? pool_[second % kPool] : tailOf(readings(second));
    }

  private:
    Sim::Readings readings(int second) {
        Sim::Readings r = model_.liveReadings(MeasFrame::wiring3L1N, second % kPool);
        for (int k = 0; k < 3; ++k) {
            if (load_ == Load::drifting) {
                const double phase = 2 * std::numbers::pi * second / 3600.0 + k;
                r.amps[k] *= 1 + 0.3 * std::sin(phase);
                r.ampPhasor[k] += 8 * std::sin(3 * phase);
            } else if (load_ == Load::moving) {
                r.amps[k] *= share_(random_);
                r.ampPhasor[k] += turn_(random_);
            }
        }
        return r;
    }
    Load load_;
    const Sim::InstrumentModel model_;
    std::vector<QByteArray> pool_;
    std::mt19937 random_{35};
    std::uniform_real_distribution<double> share_{0.2, 1.0}, turn_{-20.0, 20.0};
};

void makeLog(const QString& path, Load load) {
    Rows rows(load);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray buffer = ReadingsCsv::liveHeader();
    const QDateTime start(QDate(2026, 3, 2), QTime(0, 0), QTimeZone(3600));
    QByteArray date;  // the date part changes once a day
    for (int r = 0; r < kRows; ++r) {
        if (r % 86400 == 0) date = start.addSecs(r).toString("yyyy-MM-ddT").toLatin1();
        buffer += date;
        char time[32];
        const int s = r % 86400;
        std::snprintf(time, sizeof time, "%02d:%02d:%02d.000+01:00", s / 3600, s / 60 % 60, s % 60);
        buffer += time;
        buffer += rows.at(r);
        if (buffer.size() > (1 << 22)) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
}

// Runs a program to its end: wall seconds and its peak resident memory in MB; -1 on failure.
struct Child {
    double seconds = -1;
    double cpuSeconds = -1;  // user and system: what a busy machine stretches least
    double peakMB = -1;
};
Child runChild(const std::vector<const char*>& argv) {
    std::fflush(stdout);  // or the child's copy of the buffer comes out again
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> args;
        for (const char* a : argv) args.push_back(const_cast<char*>(a));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const auto cpu = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {secondsSince(start), cpu(usage.ru_utime) + cpu(usage.ru_stime),
            usage.ru_maxrss / 1024.0};
}

double parseSeconds(const QString& path) {
    const auto start = Clock::now();
    Report::LogReader reader;
    if (!reader.open({path}).isEmpty()) return -1;
    Report::LogRow row;
    qint64 rows = 0;
    while (reader.next(row)) ++rows;
    return rows == kRows && reader.error().isEmpty() ? secondsSince(start) : -1;
}

// "kind first last" of each finding of a check of every row.
QStringList everyRowFindingTexts(const QString& path) {
    const auto found = everyRowFindings(path);
    if (!found) return {"unreadable"};
    QStringList out;
    for (const RowFinding& f : *found)
        out << QStringLiteral("%1 %2 %3").arg(f.kind, f.first, f.last);
    return out;
}

QStringList reportFindings(const QString& jsonPath) {
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) return {"no JSON"};
    QStringList out;
    for (const QJsonValue f : QJsonDocument::fromJson(file.readAll())["wiring_findings"].toArray())
        out << QStringLiteral("%1 %2 %3")
                   .arg(f["kind"].toString(), f["first"].toString(), f["last"].toString());
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The figures of one load's week.
struct Figures {
    double cpu = 0, awkCpu = 0, wall = 0, peakMB = 0, parse = 0, awk = 0;
    qsizetype findings = 0;
    bool sameKinds = false;  // the findings of a check of every row, in its order
    // How far the report's first and last row of a finding are from those of a check of every
    // row, in seconds: 0 where they are equal.
    double offBySeconds = 0;
    // The steady week's findings are equal; a moving load's may be first and last seen a little
    // later and earlier, as the report checks one row in kWiringCheckStride there.
    bool ok(bool steady) const {
        return cpu <= kCpuTargetTimesAwk * awkCpu && peakMB <= kMemoryTargetMB && sameKinds &&
               (!steady || offBySeconds == 0);
    }
};

// Compares "kind first last" lines of the report with those of a check of every row.
void compareFindings(const QStringList& every, const QStringList& reported, Figures& f) {
    f.findings = reported.size();
    f.sameKinds = every.size() == reported.size();
    for (qsizetype i = 0; f.sameKinds && i < every.size(); ++i) {
        const QStringList a = every[i].split(' '), b = reported[i].split(' ');
        f.sameKinds = a.size() == 3 && b.size() == 3 && a[0] == b[0];
        for (int k = 1; f.sameKinds && k < 3; ++k) {
            const QDateTime x = QDateTime::fromString(a[k], Qt::ISODateWithMs),
                            y = QDateTime::fromString(b[k], Qt::ISODateWithMs);
            f.offBySeconds = std::max(f.offBySeconds, std::fabs(x.msecsTo(y) / 1000.0));
        }
    }
}

std::optional<Figures> measure(const QString& cli, const LoadCase& load) {
    QTemporaryDir dir;
    const QString log = dir.filePath("Live-week.csv");
    const auto made = Clock::now();
    makeLog(log, load.load);
    std::printf("%s week: %d rows, %.0f MB (made in %.1f s)\n", load.name, kRows,
                QFileInfo(log).size() / 1e6, secondsSince(made));

    std::vector<double> parse, awk, awkCpu, wall, cpu, peak;
    const QByteArray logBytes = log.toLocal8Bit();
    const QByteArray cliBytes = cli.toLocal8Bit();
    for (int round = 0; round < kRounds; ++round) {
        parse.push_back(parseSeconds(log));
        const Child awkRun =
            runChild({"awk", "-F,", "{ n += NF } END { print n }", logBytes.constData()});
        awk.push_back(awkRun.seconds);
        awkCpu.push_back(awkRun.cpuSeconds);
        const QByteArray pdf =
            dir.filePath(QStringLiteral("report-%1.pdf").arg(round)).toLocal8Bit();
        const QByteArray json =
            dir.filePath(QStringLiteral("report-%1.json").arg(round)).toLocal8Bit();
        const Child report = runChild({cliBytes.constData(), "report", logBytes.constData(),
                                       "--pdf", pdf.constData(), "--json", json.constData()});
        wall.push_back(report.seconds);
        cpu.push_back(report.cpuSeconds);
        peak.push_back(report.peakMB);
    }
    if (std::ranges::any_of(parse, [](double s) { return s < 0; }) ||
        std::ranges::any_of(awk, [](double s) { return s < 0; }) ||
        std::ranges::any_of(wall, [](double s) { return s < 0; })) {
        std::fprintf(stderr, "%s week: a run failed\n", load.name);
        return std::nullopt;
    }
    Figures f{median(cpu),   median(awkCpu), median(wall), *std::ranges::max_element(peak),
              median(parse), median(awk)};
    const QStringList every = everyRowFindingTexts(log);
    const QStringList reported = reportFindings(dir.filePath("report-0.json"));
    compareFindings(every, reported, f);
    if (every != reported)
        std::printf("  every row: %s\n  report:    %s\n", qPrintable(every.join("; ")),
                    qPrintable(reported.join("; ")));
    return f;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString cli = QCoreApplication::applicationDirPath() + "/korvane-cli";
    std::vector<std::pair<const char*, Figures>> figures;
    for (const LoadCase& load : kLoads) {
        const auto f = measure(cli, load);
        if (!f) return 1;
        figures.emplace_back(load.name, *f);
    }
    std::printf("\n%-12s %9s %9s %7s %9s %9s %9s %s\n", "week at 1 s", "CPU (s)", "awk (s)",
                "ratio", "wall (s)", "peak MB", "parse/awk",
                "wiring findings against a check of every row");
    bool ok = true;
    for (const auto& [name, f] : figures) {
        std::printf("%-12s %9.2f %9.2f %7.2f %9.2f %9.0f %9.2f %lld, %s\n", name, f.cpu, f.awkCpu,
                    f.cpu / f.awkCpu, f.wall, f.peakMB, f.parse / f.awk,
                    static_cast<long long>(f.findings),
                    !f.sameKinds ? "NOT the same findings"
                    : f.offBySeconds == 0
                        ? "equal"
                        : qPrintable(QStringLiteral("the same, first and last up to %1 s off")
                                         .arg(f.offBySeconds)));
        ok = ok && f.ok(name == kLoads[0].name);
    }
    std::printf(
        "targets: CPU at most %.0f times awk's, peak at most %.0f MB; the findings of a check of "
        "every row, first and last rows equal on the steady load\n",
        kCpuTargetTimesAwk, kMemoryTargetMB);
    return ok ? 0 : 1;
}
