// SPDX-License-Identifier: GPL-3.0-or-later
// Record download rate against korvane-sim sending at the real line pace, on its
// pseudo-terminal and through ser2net (tcp://) in front of it, side by side: the
// program's own serial component, link, grid model and download with its 2 s
// retry timer, timed from the first record request to the last record laid out.
// Arguments are passed on to korvane-sim (a fault: --duplicate-every 10); the
// grid is then checked against the simulator's records.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "link/SerialComm.h"
#include "session/InstrumentSession.h"
#include "tests/support/GridFill.h"
#include "tests/support/Ser2netProcess.h"
#include "tests/support/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 200;
constexpr int kTurnaroundMs = 5;
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;  // start, 8 data, stop bit
constexpr int kRequestBytes = 8;
constexpr int kReplyBytes = 196;

// Runs the event loop until `done` holds or `ms` have passed; returns done().
bool runUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Downloads every record through `port` with the program's own components, prints the
// figures and returns the time a record took; nullopt when the download did not finish.
std::optional<double> downloadOnce(const SimProcess& sim, const QString& port) {
    const qsizetype requestsBefore = sim.log().count(QStringLiteral("  01 03 00 03 "));
    SerialComm comm(PortList({port}));
    InstrumentSession session(comm);
    Link& link = session.link;
    RecordGridModel& grid = session.grid;
    RecordDownload& download = session.download;
    grid.initgrid();
    QObject linkTimers;
    driveLinkTimers(link, &linkTimers);
    QObject downloadTimers;
    driveDownloadTimers(download, &downloadTimers);

    if (!runUntil([&] { return link.st.RecordTotal == kRecords; }, 5000)) {
        std::fprintf(stderr, "no connection to the simulator on %s\n", qPrintable(port));
        return std::nullopt;
    }
    link.st.OnlineMode = 0;
    link.comunication.setEnabled(false);
    runUntil([] { return false; }, 300);  // a reply still on its way lands first

    // Observers on the download's own timers; they run after its handlers.
    std::optional<Clock::time_point> firstRequest;
    int retries = 0;
    for (QTimer* timer : downloadTimers.findChildren<QTimer*>()) {
        if (timer->interval() == download.senddataone.interval())
            QObject::connect(timer, &QTimer::timeout, [&] {
                if (!firstRequest) firstRequest = Clock::now();
            });
        else if (timer->interval() == download.Readdata.interval())
            QObject::connect(timer, &QTimer::timeout, [&] {
                if (link.st.OnlineMode == 0 && link.st.Downloading == 1) ++retries;
            });
    }
    QEventLoop loop;
    std::optional<Clock::time_point> finished;
    QObject::connect(&session, &InstrumentSession::downloadNews, [&](DownloadNews news) {
        if (!finished && news == DownloadNews::finished && link.st.RecordNo == kRecords + 1) {
            finished = Clock::now();
            loop.quit();
        }
    });
    QTimer::singleShot(kRecords * 2500 + 10000, &loop, &QEventLoop::quit);

    const Clock::time_point started = Clock::now();
    download.Readdataone();
    loop.exec();

    if (!finished || !firstRequest || link.st.RecordNo != kRecords + 1) {
        std::fprintf(stderr, "download did not finish: at record %d of %d\n", link.st.RecordNo,
                     link.st.RecordTotal);
        return std::nullopt;
    }
    const double perRecord = msBetween(*firstRequest, *finished) / kRecords;
    const double lineLimit = (kRequestBytes + kReplyBytes) * kByteMs;
    const qsizetype requests = sim.log().count(QStringLiteral("  01 03 00 03 ")) - requestsBefore;

    // Which records in the grid are the simulator's records of that number.
    ProgramState expectedState;
    RecordGrid expected(expectedState);
    expected.initgrid();
    layOutRecords(expectedState, expected, Sim::InstrumentModel({kRecords, 1, 1}), kRecords);
    int right = 0;
    for (int n = 1; n <= kRecords; ++n) {
        bool same = true;
        for (int r = RecordGrid::baseRow(n); r < RecordGrid::rowCountWithBlock(n) && same; ++r)
            for (int c = 0; c < RecordGrid::kColumns && same; ++c)
                same = grid.grid().text(c, r) == expected.text(c, r);
        right += same;
    }

    std::printf(" %s\n", qPrintable(port));
    std::printf("  first record request to last record laid out: %.0f ms\n",
                msBetween(*firstRequest, *finished));
    std::printf("  Readdataone to last record laid out:          %.0f ms\n",
                msBetween(started, *finished));
    std::printf(
        "  per record: %.2f ms   [line limit %.1f ms + turnaround %d ms = %.1f ms; "
        "%+.2f ms]\n",
        perRecord, lineLimit, kTurnaroundMs, lineLimit + kTurnaroundMs,
        perRecord - (lineLimit + kTurnaroundMs));
    // The pseudo-terminal passes the request at once; only the reply is paced.
    std::printf("  floor on this pseudo-terminal (reply bytes + turnaround): %.1f ms\n",
                kReplyBytes * kByteMs + kTurnaroundMs);
    std::printf("  rate: %.3f of the line limit (line limit / per record)\n",
                lineLimit / perRecord);
    std::printf(
        "  retries (Readdata ticks that resent): %d; record requests in the "
        "simulator's log: %lld\n",
        retries, static_cast<long long>(requests));
    std::printf("  message: \"%s\"\n", qPrintable(download.message(DownloadNews::finished)));
    std::printf("  records equal to the simulator's record of that number: %d of %d\n", right,
                kRecords);
    return perRecord;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString simPath = QCoreApplication::applicationDirPath() + "/korvane-sim";
    if (!QFileInfo(simPath).isExecutable()) {
        std::fprintf(stderr, "%s not found: build the korvane-sim target\n", qPrintable(simPath));
        return 1;
    }
    qputenv("KORVANE_SIM", simPath.toLocal8Bit());
    const QStringList faults = QCoreApplication::arguments().mid(1);
    SimProcess sim(QStringList{"--paced", "--records", QString::number(kRecords), "--turnaround",
                               QString::number(kTurnaroundMs)} +
                   faults);
    if (sim.device().isEmpty()) {
        std::fprintf(stderr, "korvane-sim did not start\n");
        return 1;
    }

    Ser2netProcess server(sim.device());
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("Record download, %d records from korvane-sim --paced, turnaround %d ms%s%s:\n",
                kRecords, kTurnaroundMs, faults.isEmpty() ? "" : ", ",
                qPrintable(faults.join(' ')));
    const auto direct = downloadOnce(sim, sim.device());
    const auto network = downloadOnce(sim, server.tcpUrl());
    if (!direct || !network) return 1;
    std::printf(
        "  through ser2net (tcp://) against the pseudo-terminal itself: %.3f of its rate "
        "(%.2f ms against %.2f ms a record)\n",
        *direct / *network, *network, *direct);
    return 0;
}
