// SPDX-License-Identifier: GPL-3.0-or-later
// The window during a full download: korvane-sim answering as fast as it can
// (not at the line's pace), the window on the offscreen platform showing the
// records view, 65,535 records. CPU time per record near the start and near the
// end of the download (the grid then holds 850,000 rows), the window's peak
// memory during the download and its steady memory once done.
//
// CPU time is the process's (getrusage: user + system, the serial threads
// included) and the main thread's alone; the simulator runs in its own process
// and is not counted. Samples are taken every 100 ms by a timer of the window's
// own event loop.

#include <sys/resource.h>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/TForm1.h"
#include "bench/ProcessMemory.h"
#include "link/SerialComm.h"
#include "tests/support/SimProcess.h"

namespace {

constexpr int kSpan = 4096;  // records measured at the start and at the end
constexpr double kCpuPerRecordTargetMs = 0.5;
constexpr double kPeakOverSteadyTargetMB = 5.0;

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Sample {
    int recordsDone;
    double processCpu;
    double mainThreadCpu;
};

// CPU per record in ms between the first sample with at least `from` records
// done and the first with at least `to`.
struct PerRecord {
    double processMs = 0;
    double mainThreadMs = 0;
    int from = 0, to = 0;
};
PerRecord perRecord(const std::vector<Sample>& samples, int from, int to) {
    auto at = [&](int done) {
        return *std::find_if(samples.begin(), samples.end(),
                             [done](const Sample& s) { return s.recordsDone >= done; });
    };
    const Sample a = at(from);
    const Sample b = at(to);
    const double n = std::max(1, b.recordsDone - a.recordsDone);
    return {(b.processCpu - a.processCpu) * 1000 / n,
            (b.mainThreadCpu - a.mainThreadCpu) * 1000 / n, a.recordsDone, b.recordsDone};
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 65'535;
    const QString simPath = QCoreApplication::applicationDirPath() + "/korvane-sim";
    if (!QFileInfo(simPath).isExecutable()) {
        std::fprintf(stderr, "%s not found: build the korvane-sim target\n", qPrintable(simPath));
        return 1;
    }
    qputenv("KORVANE_SIM", simPath.toLocal8Bit());
    SimProcess sim({"--records", QString::number(records)});
    if (sim.device().isEmpty()) {
        std::fprintf(stderr, "korvane-sim did not start\n");
        return 1;
    }

    SerialComm comm(PortList({sim.device()}));
    InstrumentSession session(comm);
    Link& link = session.link;
    TForm1 form(session);
    form.show();
    const QString total = QStringLiteral(" %1").arg(records);
    if (!waitUntil([&] { return link.st.Connected == 1 && form.logic().totalText() == total; },
                   10'000)) {
        std::fprintf(stderr, "no connection to the simulator on %s\n", qPrintable(sim.device()));
        return 1;
    }
    form.logic().Button5Click();  // the records view
    waitUntil([] { return false; }, 500);

    const bool peakIsOwn = resetPeakMemory();
    const double before = statusMB("VmRSS");
    std::vector<Sample> samples;
    auto sample = [&] {
        const int done = link.st.Downloading == 1     ? link.st.RecordNo - 1
                         : link.st.RecordNo > records ? records
                                                      : 0;
        samples.push_back({done, cpuSeconds(RUSAGE_SELF), cpuSeconds(RUSAGE_THREAD)});
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(100);
    sample();
    form.BitBtn1Click();
    const bool finished =
        waitUntil([&] { return link.st.Downloading == 0 && link.st.RecordNo > records; },
                  records * 30 + 60'000);
    sample();
    sampler.stop();
    if (!finished) {
        std::fprintf(stderr, "download did not finish: at record %d of %d\n", link.st.RecordNo,
                     link.st.RecordTotal);
        return 1;
    }
    const double peak = statusMB("VmHWM");
    waitUntil([] { return false; }, 1000);  // the last repaint and whatever it leaves
    const double steady = statusMB("VmRSS");

    const int span = std::min(kSpan, records / 2);
    const PerRecord start = perRecord(samples, 1, span);
    const PerRecord end = perRecord(samples, records - span, records);
    const double wall = (samples.size() - 1) * 0.1;
    std::printf("Window, unpaced download of %d records from korvane-sim, offscreen:\n", records);
    auto show = [](const char* when, const PerRecord& p) {
        std::printf(
            "  CPU per record %s (records %d to %d): %.3f ms process, %.3f ms main thread   "
            "[target <= %.1f ms: %s]\n",
            when, p.from, p.to, p.processMs, p.mainThreadMs, kCpuPerRecordTargetMs,
            p.processMs <= kCpuPerRecordTargetMs ? "met" : "MISSED");
    };
    show("at the start", start);
    show("at the end  ", end);
    std::printf("  whole download: about %.0f s wall, %.1f s CPU\n", wall,
                samples.back().processCpu - samples.front().processCpu);
    std::printf(
        "  memory: %.1f MB before Read, peak %.1f MB during the download%s, %.1f MB steady after\n",
        before, peak, peakIsOwn ? "" : " (peak not reset: whole run)", steady);
    std::printf("  peak over steady: %.1f MB   [target <= %.0f MB: %s]\n", peak - steady,
                kPeakOverSteadyTargetMB,
                peak - steady <= kPeakOverSteadyTargetMB ? "met" : "MISSED");
    return 0;
}
