// SPDX-License-Identifier: GPL-3.0-or-later
// Record download rate against korvane-sim sending at the real line pace, on its
// pseudo-terminal and through ser2net (tcp://) in front of it, side by side: the
// program's own serial component, link, grid model and download with its 2 s
// retry timer, timed from the first record request to the last record laid out.
// Arguments are passed on to korvane-sim (a fault: --duplicate-every 10); the
// grid is then checked against the simulator's records. With --fault-table the
// lines of a poor cable and an RS-485 converter run one after the other, with the
// retry following the line (--retry-after auto), and their rates are put side by side. With
// --retry-sweep each retry time from 100 ms up runs against the fixed 2 s on the same lines.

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
constexpr double kLineLimitMs = (kRequestBytes + kReplyBytes) * kByteMs;

// A time a record took as a fraction of the clean line limit, or "failed".
QString rateText(const std::optional<double>& perRecordMs) {
    return perRecordMs ? QString::number(kLineLimitMs / *perRecordMs, 'f', 2)
                       : QStringLiteral("failed");
}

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
// `alike`: the simulator's --equal-records range, which its records then follow.
std::optional<double> downloadOnce(const SimProcess& sim, const QString& port,
                                   int retryAfter = 2000, int records = kRecords,
                                   std::pair<int, int> alike = {}) {
    const qsizetype requestsBefore = sim.log().count(QStringLiteral("  01 03 00 03 "));
    SerialComm comm(PortList({port}));
    InstrumentSession session(comm);
    Link& link = session.link;
    RecordGridModel& grid = session.grid;
    RecordDownload& download = session.download;
    download.setRetryAfter(retryAfter);
    grid.initgrid();
    QObject linkTimers;
    driveLinkTimers(link, &linkTimers);
    QObject downloadTimers;
    driveDownloadTimers(download, &downloadTimers);

    // Connected is enough: Read asks for the count itself, again if a reply is lost.
    if (!runUntil([&] { return link.st.Connected == 1; }, 15000)) {
        std::fprintf(stderr, "no connection to the simulator on %s\n", qPrintable(port));
        return std::nullopt;
    }
    link.st.OnlineMode = 0;
    link.comunication.setEnabled(false);
    runUntil([] { return false; }, 300);  // a reply still on its way lands first

    // An observer on the download's own timer; it runs after its handler.
    std::optional<Clock::time_point> firstRequest;
    for (QTimer* timer : downloadTimers.findChildren<QTimer*>()) {
        if (timer->interval() == download.senddataone.interval())
            QObject::connect(timer, &QTimer::timeout, [&] {
                if (!firstRequest) firstRequest = Clock::now();
            });
    }
    QEventLoop loop;
    std::optional<Clock::time_point> finished;
    QObject::connect(&session, &InstrumentSession::downloadNews, [&](DownloadNews news) {
        if (!finished && news == DownloadNews::finished && link.st.RecordNo == records + 1) {
            finished = Clock::now();
            loop.quit();
        }
    });
    QTimer::singleShot(records * 3000 + 10000, &loop, &QEventLoop::quit);

    const Clock::time_point started = Clock::now();
    download.Readdataone();
    loop.exec();

    if (!finished || !firstRequest || link.st.RecordNo != records + 1) {
        std::fprintf(stderr, "download did not finish: at record %d of %d\n", link.st.RecordNo,
                     link.st.RecordTotal);
        return std::nullopt;
    }
    const double perRecord = msBetween(*firstRequest, *finished) / records;
    const qsizetype requests = sim.log().count(QStringLiteral("  01 03 00 03 ")) - requestsBefore;

    // Which records in the grid are the simulator's records of that number.
    ProgramState expectedState;
    RecordGrid expected(expectedState);
    expected.initgrid();
    Sim::ModelOptions stored{static_cast<std::uint16_t>(records), 1, 1};
    stored.equalFrom = static_cast<std::uint16_t>(alike.first);
    stored.equalTo = static_cast<std::uint16_t>(alike.second);
    layOutRecords(expectedState, expected, Sim::InstrumentModel(stored), records);
    int right = 0;
    for (int n = 1; n <= records; ++n) {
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
        perRecord, kLineLimitMs, kTurnaroundMs, kLineLimitMs + kTurnaroundMs,
        perRecord - (kLineLimitMs + kTurnaroundMs));
    // The pseudo-terminal passes the request at once; only the reply is paced.
    std::printf("  floor on this pseudo-terminal (reply bytes + turnaround): %.1f ms\n",
                kReplyBytes * kByteMs + kTurnaroundMs);
    std::printf("  rate: %.3f of the line limit (line limit / per record)\n",
                kLineLimitMs / perRecord);
    std::printf("  requests repeated: %d; record requests in the simulator's log: %lld\n",
                download.repeatedRequests(), static_cast<long long>(requests));
    std::printf("  message: \"%s\"\n", qPrintable(download.message(DownloadNews::finished)));
    std::printf("  records equal to the simulator's record of that number: %d of %d\n", right,
                records);
    if (right != records) return std::nullopt;
    return perRecord;
}

// The lines of a poor cable and a converter, each with the rate it must reach and what the
// line itself allows, as fractions of the clean line limit.
int faultTable() {
    const struct {
        const char* line;
        QStringList fault;
        bool network;  // also through ser2net
        const char* goal;
        std::pair<int, int> alike{};  // the records --equal-records makes alike
    } rows[] = {
        {"clean", {}, true, ">= 0.98"},
        {"every 10th reply dropped", {"--drop-every", "10"}, true, ">= 0.85 (0.87-0.96)"},
        {"1 in 3 dropped", {"--drop-every", "3"}, false, ">= 0.55 (0.62-0.92)"},
        {"every 10th copied 40 ms later",
         {"--duplicate-every", "10", "--duplicate-delay", "40"},
         true,
         ">= 0.80 (0.88)"},
        {"every 10th copied 300 ms later",
         {"--duplicate-every", "10", "--duplicate-delay", "300"},
         false,
         ">= 0.75 (0.86)"},
        {"every 10th reply 2.3 s late", {"--late-every", "10"}, false, ">= 0.40 (0.48)"},
        {"every reply copied 50 ms later",
         {"--duplicate-every", "1", "--duplicate-delay", "50"},
         false,
         ">= 0.40 (0.46)"},
        // Its own best: each 4th reply costs 2.3 s more, 0.27 of the clean limit.
        {"busy: every 4th reply 2.3 s late, requests kept",
         {"--busy-every", "4", "--queue"},
         false,
         ">= 0.22 (0.80 of its 0.27)"},
        {"records 10 to 60 alike", {"--equal-records", "10-60"}, false, ">= 0.50", {10, 60}},
    };
    QStringList summary;
    bool allExact = true;
    for (const auto& row : rows) {
        SimProcess sim(QStringList{"--paced", "--records", QString::number(kRecords),
                                   "--turnaround", QString::number(kTurnaroundMs)} +
                       row.fault);
        if (sim.device().isEmpty()) {
            std::fprintf(stderr, "korvane-sim did not start\n");
            return 1;
        }
        std::printf("%s (%s), --retry-after auto:\n", row.line, qPrintable(row.fault.join(' ')));
        const auto direct =
            downloadOnce(sim, sim.device(), RecordDownload::kAutoRetry, kRecords, row.alike);
        std::optional<double> network;
        if (row.network) {
            Ser2netProcess server(sim.device());
            if (!server.start()) {
                std::fprintf(stderr, "%s\n", qPrintable(server.error()));
                return 1;
            }
            network =
                downloadOnce(sim, server.tcpUrl(), RecordDownload::kAutoRetry, kRecords, row.alike);
            allExact = allExact && network;
        }
        allExact = allExact && direct;
        summary << QStringLiteral("  %1 %2 %3   goal %4")
                       .arg(QString::fromUtf8(row.line), -34)
                       .arg(rateText(direct), 6)
                       .arg(row.network ? rateText(network) : QStringLiteral("-"), 6)
                       .arg(QString::fromUtf8(row.goal));
        std::fflush(stdout);
    }
    std::printf(
        "\nRate as a fraction of the clean line limit (%.1f ms a record), %d records:\n"
        "  %-34s %6s %6s\n",
        kLineLimitMs, kRecords, "line", "pty", "tcp://");
    for (const QString& line : summary) std::printf("%s\n", qPrintable(line));
    return allExact ? 0 : 1;
}

// Each retry time from 100 ms up against the fixed 2 s default on lines that finish with it: none
// may fail, and none may be slower than 2 s (a short retry must not start a storm of requests).
int retrySweep() {
    constexpr int kSweepRecords = 60;
    constexpr int kReference = 2000;
    const struct {
        const char* line;
        QStringList fault;
    } lines[] = {
        {"clean", {}},
        {"every 10th reply dropped", {"--drop-every", "10"}},
        {"every 10th copied 300 ms later", {"--duplicate-every", "10", "--duplicate-delay", "300"}},
        {"answers after 150 ms", {"--turnaround", "150"}},
        {"every 10th reply 2.3 s late", {"--late-every", "10"}},
    };
    const int retries[] = {100, 300, 1000, RecordDownload::kAutoRetry};
    QStringList summary;
    bool held = true;
    for (const auto& row : lines) {
        QStringList args{"--paced", "--records", QString::number(kSweepRecords)};
        if (!row.fault.contains(QStringLiteral("--turnaround")))
            args << "--turnaround" << QString::number(kTurnaroundMs);
        SimProcess sim(args + row.fault);
        if (sim.device().isEmpty()) {
            std::fprintf(stderr, "korvane-sim did not start\n");
            return 1;
        }
        std::printf("%s (%s):\n", row.line, qPrintable(row.fault.join(' ')));
        const auto reference = downloadOnce(sim, sim.device(), kReference, kSweepRecords);
        QString cells = QStringLiteral("  %1 %2")
                            .arg(QString::fromUtf8(row.line), -32)
                            .arg(rateText(reference), 6);
        for (const int retry : retries) {
            const auto perRecord = downloadOnce(sim, sim.device(), retry, kSweepRecords);
            // 2 % for the machine's own noise.
            const bool ok = perRecord && (!reference || *perRecord <= *reference * 1.02);
            held = held && ok;
            cells += QStringLiteral(" %1%2").arg(rateText(perRecord), 6).arg(ok ? ' ' : '!');
        }
        summary << cells;
        std::fflush(stdout);
    }
    std::printf(
        "\nRate as a fraction of the clean line limit, %d records, by --retry-after "
        "(! failed or slower than 2000):\n  %-32s %6s %7s %7s %7s %7s\n",
        kSweepRecords, "line", "2000", "100", "300", "1000", "auto");
    for (const QString& line : summary) std::printf("%s\n", qPrintable(line));
    return held ? 0 : 1;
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
    if (QCoreApplication::arguments().value(1) == QLatin1String("--fault-table"))
        return faultTable();
    if (QCoreApplication::arguments().value(1) == QLatin1String("--retry-sweep"))
        return retrySweep();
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
