// SPDX-License-Identifier: GPL-3.0-or-later
// Save of a full records grid (65,535 records, 851,957 rows) to a workbook:
// wall time, CPU time, peak memory and file size.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/ProcessMemory.h"
#include "export/WorkbookExport.h"
#include "export/XlsxApplication.h"
#include "records/RecordGrid.h"
#include "sim/InstrumentModel.h"
#include "tests/support/GridFill.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 65535;

    ProgramState st;
    RecordGrid grid(st);
    grid.initgrid();
    const Sim::InstrumentModel model({std::uint16_t(records), 1, 1});
    layOutRecords(st, grid, model, records);
    const double peakBeforeMB = statusMB("VmHWM");

    QTemporaryDir dir;
    WorkbookExport exporter([] { return std::make_unique<XlsxApplication>(); },
                            dir.filePath("Korvane"));
    exporter.showError = [](const QString& text) {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    };
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = cpuSeconds();
    const QString path = exporter.SaveDateToExcel({.OnlineMode = 0, .grid = &grid});
    const double cpu = cpuSeconds() - cpuStart;
    const double seconds = wall.elapsed() / 1000.0;
    if (path.isEmpty()) return 1;

    std::printf("records copy of %d records (%d rows x 10 cells)\n", records, grid.rowCount());
    std::printf("  wall time:          %.2f s (target: at most 30 s)\n", seconds);
    std::printf("  CPU time:           %.2f s\n", cpu);
    std::printf("  peak memory:        %.1f MB (grid alone: %.1f MB; target: at most 150 MB)\n",
                statusMB("VmHWM"), peakBeforeMB);
    std::printf("  workbook size:      %.1f MB\n", QFileInfo(path).size() / 1048576.0);
    return 0;
}
