// SPDX-License-Identifier: GPL-3.0-or-later
// The records copy against the floor libxlsxwriter sets: our export of a
// downloaded grid, and a minimal program that hands the same texts straight to
// libxlsxwriter (constant-memory mode, one shared centred format for columns
// A to K), side by side in one run for 16,384 and 65,535 records.
//
// Each run is its own forked process, measured by its own CPU time
// (getrusage: user + system), so a busy machine that stretches wall time
// changes the figures little. The runs alternate, ours then the minimal one,
// a few rounds each; the ratio is taken of the medians. The minimal program
// gets its texts ready-made in memory, so only the library's work is timed;
// ours is timed from Save to the finished file, texts made from the grid.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/WorkbookExport.h"
#include "export/XlsxApplication.h"
#include "records/RecordGrid.h"
#include "sim/InstrumentModel.h"
#include "tests/support/GridFill.h"

namespace {

constexpr int kRecordCounts[] = {16'384, 65'535};
constexpr int kRounds = 5;
constexpr double kRatioTarget = 1.2;

// User and system CPU time of this process so far.
struct Cpu {
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
    Cpu operator-(const Cpu& other) const { return {user - other.user, system - other.system}; }
};

Cpu cpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Run {
    Cpu cpu;
    double wall = 0;
    double megabytes = 0;  // the workbook's size
    bool ok = false;
};

// The texts the records copy writes, UTF-8 and each ended by a zero byte, for
// grid columns 1 to 10 of every row.
struct SheetTexts {
    int rows = 0;
    std::string bytes;
    std::vector<std::uint32_t> starts;  // where cell i's text begins in `bytes`, row-major
    std::size_t nonEmpty = 0;
};

SheetTexts textsOf(const RecordGrid& grid) {
    SheetTexts texts;
    texts.rows = grid.rowCount();
    texts.starts.reserve(std::size_t(texts.rows) * (RecordGrid::kColumns - 1));
    for (int r = 0; r < texts.rows; ++r) {
        for (int c = 1; c < RecordGrid::kColumns; ++c) {
            const QByteArray utf8 = grid.text(c, r).toUtf8();
            texts.starts.push_back(std::uint32_t(texts.bytes.size()));
            texts.bytes.append(utf8.constData(), std::size_t(utf8.size()) + 1);
            if (!utf8.isEmpty()) ++texts.nonEmpty;
        }
    }
    return texts;
}

Run ours(const RecordGrid& grid, const QString& folder) {
    WorkbookExport exporter([] { return std::make_unique<XlsxApplication>(); }, folder);
    exporter.showError = [](const QString& text) {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    };
    Run run;
    const Cpu cpu0 = cpuNow();
    const double wall0 = wallSeconds();
    const QString path = exporter.SaveDateToExcel({.OnlineMode = 0, .grid = &grid});
    run.cpu = cpuNow() - cpu0;
    run.wall = wallSeconds() - wall0;
    run.ok = !path.isEmpty();
    run.megabytes = QFileInfo(path).size() / 1048576.0;
    return run;
}

// What a program that only wants these texts in a workbook would write.
Run minimal(const SheetTexts& texts, const QString& folder) {
    const std::string path = (folder + "/minimal.xlsx").toStdString();
    Run run;
    const Cpu cpu0 = cpuNow();
    const double wall0 = wallSeconds();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "sheet1");
    lxw_format* centred = workbook_add_format(workbook);
    format_set_align(centred, LXW_ALIGN_CENTER);
    worksheet_set_column(sheet, 0, 10, LXW_DEF_COL_WIDTH, centred);
    bool ok = true;
    for (int r = 0; r < texts.rows; ++r) {
        for (int c = 0; c < RecordGrid::kColumns - 1; ++c) {
            const char* text =
                texts.bytes.data() + texts.starts[std::size_t(r) * (RecordGrid::kColumns - 1) + c];
            if (*text)
                ok = worksheet_write_string(sheet, r, c, text, centred) == LXW_NO_ERROR && ok;
        }
    }
    ok = workbook_close(workbook) == LXW_NO_ERROR && ok;
    run.cpu = cpuNow() - cpu0;
    run.wall = wallSeconds() - wall0;
    run.ok = ok;
    run.megabytes = QFileInfo(QString::fromStdString(path)).size() / 1048576.0;
    return run;
}

// Runs `measure` in a child process, which passes its figures back on a pipe.
template <typename F>
Run inChild(F measure) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(fds[0]);
        const Run run = measure();
        const bool sent = write(fds[1], &run, sizeof run) == ssize_t(sizeof run);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    Run run;
    if (read(fds[0], &run, sizeof run) != ssize_t(sizeof run)) run = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool compare(int records) {
    ProgramState st;
    RecordGrid grid(st);
    grid.initgrid();
    layOutRecords(st, grid, Sim::InstrumentModel({std::uint16_t(records), 1, 1}), records);
    const SheetTexts texts = textsOf(grid);
    std::printf("%d records: %d rows x 10 cells, %zu of them not empty\n", records, texts.rows,
                texts.nonEmpty);

    std::vector<double> oursCpu, minimalCpu;
    Run lastOurs, lastMinimal;
    bool ok = true;
    for (int round = 1; round <= kRounds; ++round) {
        QTemporaryDir dir;
        lastOurs = inChild([&] { return ours(grid, dir.filePath("Korvane")); });
        lastMinimal = inChild([&] { return minimal(texts, dir.path()); });
        ok = ok && lastOurs.ok && lastMinimal.ok;
        oursCpu.push_back(lastOurs.cpu.total());
        minimalCpu.push_back(lastMinimal.cpu.total());
        auto cpu = [](const Run& run) {
            return QStringLiteral("%1 s CPU (%2 user + %3 system; %4 s wall)")
                .arg(run.cpu.total(), 0, 'f', 2)
                .arg(run.cpu.user, 0, 'f', 2)
                .arg(run.cpu.system, 0, 'f', 2)
                .arg(run.wall, 0, 'f', 2);
        };
        std::printf("  round %d: records copy %s, minimal %s, ratio %.2f\n", round,
                    qPrintable(cpu(lastOurs)), qPrintable(cpu(lastMinimal)),
                    lastOurs.cpu.total() / lastMinimal.cpu.total());
    }
    const double ratio = median(oursCpu) / median(minimalCpu);
    std::printf(
        "  median CPU: records copy %.2f s, minimal %.2f s; ratio %.2f   [target <= %.1f: %s]\n",
        median(oursCpu), median(minimalCpu), ratio, kRatioTarget,
        ratio <= kRatioTarget ? "met" : "MISSED");
    std::printf("  workbook size: records copy %.1f MB, minimal %.1f MB\n", lastOurs.megabytes,
                lastMinimal.megabytes);
    if (!ok) std::fprintf(stderr, "  a run failed\n");
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::printf(
        "Records copy against libxlsxwriter alone (CPU time, %d rounds, runs alternating)\n",
        kRounds);
    bool ok = true;
    std::vector<int> counts(std::begin(kRecordCounts), std::end(kRecordCounts));
    if (argc > 1) counts.assign(1, std::atoi(argv[1]));  // one other record count
    for (int records : counts) ok = compare(records) && ok;
    return ok ? 0 : 1;
}
