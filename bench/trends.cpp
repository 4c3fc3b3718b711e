// SPDX-License-Identifier: GPL-3.0-or-later
// The trends window with 24 hours of live replies held: time of appending one reply and
// redrawing, with and without painting the chart, and the memory the 24 hours take.
// Runs offscreen.

#include <QApplication>
#include <QChartView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/TrendsWindow.h"
#include "bench/ProcessMemory.h"
#include "sim/InstrumentModel.h"

namespace {

constexpr int kDaySeconds = 24 * 60 * 60;
constexpr int kRuns = 200;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time, which a busy machine stretches, and the CPU time of this thread, which it
// stretches much less.
struct Times {
    double mean = 0, worst = 0, cpuMean = 0;
};

template <typename F>
Times msPerRun(F f) {
    std::vector<double> ms;
    const double cpuStart = threadCpuMs();
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f(i);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    Times t;
    t.cpuMean = (threadCpuMs() - cpuStart) / kRuns;
    for (double x : ms) t.mean += x / ms.size();
    t.worst = *std::max_element(ms.begin(), ms.end());
    return t;
}

void print(const char* what, const Times& t) {
    std::printf("%-58s %6.2f ms mean (CPU %.2f ms), %6.2f ms worst\n", what, t.mean, t.cpuMean,
                t.worst);
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A minute of distinct replies, repeated: decoding is not what is measured here.
    const Sim::InstrumentModel model;
    std::vector<NumericReply> replies;
    for (int s = 0; s < 60; ++s) {
        const Sim::Frame frame = model.liveFrame(MeasFrame::wiring3L1N, s);
        RecBuffer rec{};
        std::copy(frame.begin(), frame.end(), rec.begin());
        replies.push_back(decodeReply(rec));
    }

    TrendsWindow window;
    window.resize(1200, 600);
    window.show();
    QApplication::processEvents();
    const double beforeMB = statusMB("VmRSS");
    const qint64 start = 1'800'000'000'000;
    // One reply a second: twice the live poll's rate.
    for (int s = 0; s < kDaySeconds; ++s)
        window.history().append(start + s * 1000LL, replies[s % 60]);
    const double afterMB = statusMB("VmRSS");
    window.redraw();
    window.chartView()->grab();

    qint64 next = start + kDaySeconds * 1000LL;
    auto append = [&](int i) {
        window.liveReply(replies[i % 60], QDateTime::fromMSecsSinceEpoch(next));
        next += 1000;
    };
    const Times redraw = msPerRun(append);
    const Times painted = msPerRun([&](int i) {
        append(i);
        window.chartView()->grab();
    });
    window.chooseGroup(2);  // four lines: P1, P2, P3, PT
    const Times fourLines = msPerRun(append);

    std::printf("samples held: %zu (24 h at one reply a second)\n", window.history().sampleCount());
    std::printf("memory of 24 h held: %.1f MB resident (target <= 64 MB)\n", afterMB - beforeMB);
    std::printf("target for append + redraw: <= 10 ms\n");
    print("append one reply + redraw, voltages (3 lines):", redraw);
    print("append one reply + redraw, active power (4 lines):", fourLines);
    print(qPrintable(QStringLiteral("append one reply + redraw + paint the chart (%1x%2):")
                         .arg(window.chartView()->width())
                         .arg(window.chartView()->height())),
          painted);
    return 0;
}
