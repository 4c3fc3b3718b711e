// SPDX-License-Identifier: GPL-3.0-or-later
// The site report of a week of 1-second rows (604,800 rows, about 190 MB of live log):
// korvane-cli report with its PDF against a plain `awk -F,` pass over the same file, CPU time
// side by side in one run (target: at most 3 times awk), with its wall time and peak resident
// memory; the log's parse alone against awk; and the report's wiring findings (each with its
// first and last row) against a check of every row of the log.
//
// The log is made once, its rows from the simulated instrument's live readings (a pool of
// distinct rows, cycled), times every second in one UTC offset. Each figure is the median of
// a few rounds; the parse, awk and the report alternate.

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
#include <cstdio>
#include <map>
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

void makeLog(const QString& path) {
    const Sim::InstrumentModel model;
    std::vector<QByteArray> tails;
    for (int k = 0; k < kPool; ++k) {
        const Frame frame = model.liveFrame(MeasFrame::wiring3L1N, k);
        RecBuffer rec{};
        std::copy(frame.begin(), frame.end(), rec.begin());
        const QByteArray row = ReadingsCsv::liveRow(QDateTime(), decodeReply(rec));
        tails.push_back(row.mid(row.indexOf(',')));
    }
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
        buffer += tails[r % kPool];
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

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString cli = QCoreApplication::applicationDirPath() + "/korvane-cli";
    QTemporaryDir dir;
    const QString log = dir.filePath("Live-week.csv");
    const auto made = Clock::now();
    makeLog(log);
    std::printf("log: %d rows, %.0f MB (made in %.1f s)\n", kRows, QFileInfo(log).size() / 1e6,
                secondsSince(made));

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
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double parseS = median(parse), awkS = median(awk), awkCpuS = median(awkCpu),
                 wallS = median(wall), cpuS = median(cpu),
                 peakMB = *std::max_element(peak.begin(), peak.end());
    std::printf(
        "report with PDF: %.2f s CPU, awk -F, pass: %.2f s CPU; report / awk = %.2f "
        "(target %.0f)\n",
        cpuS, awkCpuS, cpuS / awkCpuS, kCpuTargetTimesAwk);
    std::printf("report with PDF: %.2f s wall, %.0f MB peak resident (target %.0f MB)\n", wallS,
                peakMB, kMemoryTargetMB);
    std::printf("parse alone: %.2f s; awk -F, pass: %.2f s; parse / awk = %.2f\n", parseS, awkS,
                parseS / awkS);
    const QStringList every = everyRowFindingTexts(log);
    const QStringList reported = reportFindings(dir.filePath("report-0.json"));
    const bool sameFindings = every == reported;
    std::printf("wiring findings (first and last row): %lld, %s a check of every row\n",
                static_cast<long long>(reported.size()),
                sameFindings ? "equal to" : "NOT equal to");
    if (!sameFindings)
        std::printf("  every row: %s\n  report:    %s\n", qPrintable(every.join("; ")),
                    qPrintable(reported.join("; ")));
    return cpuS <= kCpuTargetTimesAwk * awkCpuS && peakMB <= kMemoryTargetMB && sameFindings ? 0
                                                                                             : 1;
}
