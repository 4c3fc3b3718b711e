// SPDX-License-Identifier: GPL-3.0-or-later
// The records grid at its largest: 65,535 downloaded records laid out from
// realistic replies of both wirings, then read cell by cell, read whole as an
// export would, and cleared. Once on the grid itself and once through its table
// model, whose signals a view would hear.

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/ProcessMemory.h"
#include "records/RecordGridModel.h"
#include "sim/InstrumentModel.h"

namespace {

constexpr int kRecords = 65'535;
constexpr double kLayoutCpuTargetS = 2.0;
constexpr double kLayoutMemoryTargetMB = 128.0;
constexpr double kClearTargetS = 1.0;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

struct Span {
    double cpu = 0;
    double wall = 0;
};

// Feeds every record to `ingrid` as the download does: the reply copied into
// RecData, its number and wiring set. Frames are made in batches outside the
// timed part; only the layout is timed.
Span layOut(ProgramState& st, const std::function<void()>& ingrid) {
    const Sim::InstrumentModel model({kRecords, 1, 1});
    constexpr int kBatch = 1024;
    std::vector<Sim::Frame> frames(kBatch);
    Span spent;
    for (int first = 1; first <= kRecords; first += kBatch) {
        const int last = std::min(kRecords, first + kBatch - 1);
        for (int n = first; n <= last; ++n) frames[n - first] = model.recordFrame(n);
        const double cpu0 = cpuSeconds();
        const double wall0 = wallSeconds();
        for (int n = first; n <= last; ++n) {
            const Sim::Frame& frame = frames[n - first];
            st.RecData.fill(0);
            std::copy(frame.begin(), frame.end(), st.RecData.begin());
            st.RecordNo = n;
            st.RecordWiring = st.RecData[MeasFrame::offWiring];
            ingrid();
        }
        spent.cpu += cpuSeconds() - cpu0;
        spent.wall += wallSeconds() - wall0;
    }
    return spent;
}

Span timed(const std::function<void()>& f) {
    const double cpu0 = cpuSeconds();
    const double wall0 = wallSeconds();
    f();
    return {cpuSeconds() - cpu0, wallSeconds() - wall0};
}

// Nanoseconds per text(c, r) over the 13 rows of the block from `firstRow`, all columns.
double nsPerRead(const RecordGrid& grid, int firstRow, int rounds) {
    volatile qsizetype sink = 0;
    const double wall0 = wallSeconds();
    for (int i = 0; i < rounds; ++i)
        for (int r = firstRow; r < firstRow + RecordGrid::kBlockRows; ++r)
            for (int c = 0; c < RecordGrid::kColumns; ++c) sink = sink + grid.text(c, r).size();
    const double reads = double(rounds) * RecordGrid::kBlockRows * RecordGrid::kColumns;
    return (wallSeconds() - wall0) * 1e9 / reads;
}

void printLayout(const char* what, const Span& spent, double baselineMB, double peakMB,
                 std::size_t gridBytes, bool peakIsOwn) {
    std::printf("  %s layout, %d records: %.3f s CPU (%.3f s wall)   [target <= %.0f s: %s]\n",
                what, kRecords, spent.cpu, spent.wall, kLayoutCpuTargetS,
                verdict(spent.cpu <= kLayoutCpuTargetS));
    std::printf(
        "  %s peak process memory (VmHWM): %.1f MB (%.1f MB before layout)%s   "
        "[target <= %.0f MB: %s]\n",
        what, peakMB, baselineMB, peakIsOwn ? "" : " (peak not reset: whole run)",
        kLayoutMemoryTargetMB, verdict(peakMB <= kLayoutMemoryTargetMB));
    std::printf("  %s grid.memoryBytes(): %.1f MB\n", what, gridBytes / (1024.0 * 1024.0));
}

void printClear(const char* what, const Span& spent) {
    std::printf(
        "  %s clearingrid + initgrid, full grid: %.3f s CPU (%.3f s wall)   "
        "[target < %.0f s: %s]\n",
        what, spent.cpu, spent.wall, kClearTargetS, verdict(spent.wall < kClearTargetS));
}

int onGrid() {
    int status = 0;
    ProgramState st;
    RecordGrid grid(st);
    grid.initgrid();
    const bool peakIsOwn = resetPeakMemory();
    const double baseline = statusMB("VmRSS");
    const Span spent = layOut(st, [&] { grid.ingrid(st.RecordNo, 1); });
    printLayout("RecordGrid     ", spent, baseline, statusMB("VmHWM"), grid.memoryBytes(),
                peakIsOwn);
    std::printf("  RecordGrid      rows: %d\n", grid.rowCount());
    if (grid.rowCount() != RecordGrid::rowCountWithBlock(kRecords)) status = 1;

    constexpr int kRounds = 20'000;
    nsPerRead(grid, 1, kRounds / 10);  // warm up
    std::printf("  text(c, r) near row 1:       %.1f ns per read\n", nsPerRead(grid, 1, kRounds));
    std::printf("  text(c, r) near row 850,000: %.1f ns per read\n",
                nsPerRead(grid, 850'000, kRounds));

    volatile qsizetype sink = 0;
    const int rows = grid.rowCount();
    const Span all = timed([&] {
        for (int r = 0; r < rows; ++r)
            for (int c = 1; c < RecordGrid::kColumns; ++c) sink = sink + grid.text(c, r).size();
    });
    std::printf("  all %d x %d texts read once: %.3f s (%.1f ns per text)\n", rows,
                RecordGrid::kColumns - 1, all.wall,
                all.wall * 1e9 / (double(rows) * (RecordGrid::kColumns - 1)));

    printClear("RecordGrid     ", timed([&] {
                   grid.clearingrid();
                   grid.initgrid();
               }));
    return status;
}

int onModel() {
    int status = 0;
    ProgramState st;
    RecordGridModel model(st);
    // Receivers stand in for a view, so that every signal is delivered.
    long delivered = 0;
    const auto count = [&delivered] { ++delivered; };
    QObject::connect(&model, &QAbstractItemModel::dataChanged, count);
    QObject::connect(&model, &QAbstractItemModel::headerDataChanged, count);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, count);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count);
    QObject::connect(&model, &QAbstractItemModel::modelReset, count);
    model.initgrid();
    const bool peakIsOwn = resetPeakMemory();
    const double baseline = statusMB("VmRSS");
    const Span spent = layOut(st, [&] { model.ingrid(st.RecordNo, 1); });
    printLayout("RecordGridModel", spent, baseline, statusMB("VmHWM"), model.grid().memoryBytes(),
                peakIsOwn);
    std::printf("  RecordGridModel rows: %d, signals delivered: %ld\n", model.rowCount(),
                delivered);
    if (model.rowCount() != RecordGrid::rowCountWithBlock(kRecords) - 1) status = 1;
    printClear("RecordGridModel", timed([&] {
                   model.clearingrid();
                   model.initgrid();
               }));
    if (model.rowCount() != RecordGrid::kEmptyRows - 1) status = 1;
    return status;
}

// Each run gets a fresh process: memory the first run gave back would otherwise
// shape the second one's peak (malloc raises its mmap threshold on such frees).
int inChild(int (*run)()) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        const int status = run();
        std::fflush(stdout);
        _exit(status);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main() {
    std::printf("Records grid, %d records of both wirings:\n", kRecords);
    const int grid = inChild(onGrid);
    const int model = inChild(onModel);
    return grid != 0 || model != 0 ? 1 : 0;
}
