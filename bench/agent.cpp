// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent with 8, 32 and 64 simulated instruments (korvane-sim on pseudo-terminals) and a
// real mosquitto on loopback: the agent's CPU per reading, the latency from a reply's receipt
// to its delivery at a subscriber, resident memory per instrument, and the rate at which a
// 10-minute backlog of 32 instruments goes out once the broker is there.
// Needs korvane-agent and korvane-sim beside it.
// Usage: bench_agent [SECONDS per run, 20] [backlog: only the backlog | parts: only the
// agent's own code for one reading, without the event loop | N: only N instruments]

#include <time.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "agent/Outbox.h"
#include "agent/Payloads.h"
#include "protocol/FrameEncoder.h"
#include "sim/InstrumentModel.h"
#include "tests/support/Servers.h"
#include "tests/support/SimProcess.h"

namespace {

// CPU time of a process in ms, summed over its threads from the scheduler's nanoseconds (the
// ticks of /proc/PID/stat are 10 ms, too coarse for a few readings a second).
double cpuMs(qint64 pid) {
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly)) ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

// Resident memory in MB: all of it, and the process's own (not shared with other processes,
// as the pages of the libraries it maps mostly are).
struct Resident {
    double all = -1, own = -1;
};

Resident residentMB(qint64 pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    Resident resident;
    if (!rollup.open(QIODevice::ReadOnly)) return resident;
    const auto kB = [](const QByteArray& line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ')[0].toDouble();
    };
    double own = 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Rss:")) resident.all = kB(line) / 1024;
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:")) own += kB(line);
    }
    resident.own = own / 1024;
    return resident;
}

// Every state a subscriber receives: when it came (ms since the epoch) and its "time".
class StateWatch {
  public:
    explicit StateWatch(quint16 port) {
        process_.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(port), "-q", "1",
                                         "-t", "korvane/bench/+/state", "-F", "%U %p"});
        process_.waitForStarted();
        QThread::msleep(300);  // subscribed before the agent starts
    }
    ~StateWatch() {
        process_.kill();
        process_.waitForFinished();
    }
    struct State {
        double receivedMs;
        qint64 timeMs;
    };
    const std::vector<State>& states() {
        process_.waitForReadyRead(0);
        partial_ += process_.readAllStandardOutput();
        static const QRegularExpression time(QStringLiteral("\"time\":\"([^\"]+)\""));
        qsizetype end;
        while ((end = partial_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(partial_.left(end));
            partial_.remove(0, end + 1);
            const double received = line.section(u' ', 0, 0).toDouble() * 1000.0;
            const QDateTime sent =
                QDateTime::fromString(time.match(line).captured(1), Qt::ISODateWithMs);
            states_.push_back({received, sent.toMSecsSinceEpoch()});
        }
        return states_;
    }

  private:
    QProcess process_;
    QByteArray partial_;
    std::vector<State> states_;
};

void waitMs(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

QString writeConfig(const QTemporaryDir& dir, const Mosquitto& broker,
                    const std::vector<std::unique_ptr<SimProcess>>& sims) {
    QByteArray text = "[mqtt]\nurl = " + broker.url().toUtf8() + "\ndiscovery = no\n" +
                      "[agent]\nstate-dir = " + dir.path().toUtf8() + "\n";
    for (std::size_t i = 0; i < sims.size(); ++i)
        text += "[instrument i" + QByteArray::number(qulonglong(i)) +
                "]\nsite = bench\nport = " + sims[i]->device().toUtf8() + "\n";
    QFile file(dir.filePath("agent.conf"));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return file.fileName();
}

// korvane-agent on `config`, its log beside the configuration.
void startAgent(QProcess& agent, const QString& program, const QTemporaryDir& dir,
                const QString& config) {
    agent.setStandardErrorFile(dir.filePath("agent.log"));
    agent.start(program, {"--config", config});
}

std::vector<std::unique_ptr<SimProcess>> startSims(int count) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < count; ++i) sims.push_back(std::make_unique<SimProcess>(QStringList{}));
    return sims;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

Resident steady(const QString& agentProgram, Mosquitto& broker, int instruments, int seconds) {
    auto sims = startSims(instruments);
    QTemporaryDir dir;
    const QString config = writeConfig(dir, broker, sims);
    StateWatch watch(broker.port());
    QProcess agent;
    startAgent(agent, agentProgram, dir, config);
    // Warm: every instrument found and publishing.
    QElapsedTimer clock;
    clock.start();
    while (watch.states().size() < static_cast<std::size_t>(instruments * 2) &&
           clock.elapsed() < 60000)
        waitMs(100);
    const std::size_t from = watch.states().size();
    const double cpuFrom = cpuMs(agent.processId());
    // At least 480 readings: with few instruments a short run is a few dozen, and one-off work
    // (a checkpoint of the outbox's log) would weigh on each far more than in the larger runs.
    seconds = std::max(seconds, 480 / instruments);
    waitMs(seconds * 1000);
    const double cpuTo = cpuMs(agent.processId());
    const Resident memory = residentMB(agent.processId());
    const auto& states = watch.states();
    const std::size_t readings = states.size() - from;
    std::vector<double> latency;
    for (std::size_t i = from; i < states.size(); ++i)
        latency.push_back(states[i].receivedMs - static_cast<double>(states[i].timeMs));
    std::printf(
        "%3d instruments: %6.1f readings/s, CPU %.3f ms per reading, latency p50 %.1f ms "
        "p99 %.1f ms, resident %.1f MB (%.2f MB per instrument), its own %.1f MB (%.2f MB per "
        "instrument)\n",
        instruments, static_cast<double>(readings) / seconds,
        (cpuTo - cpuFrom) / static_cast<double>(std::max<std::size_t>(readings, 1)),
        percentile(latency, 0.5), percentile(latency, 0.99), memory.all, memory.all / instruments,
        memory.own, memory.own / instruments);
    std::fflush(stdout);
    agent.terminate();
    agent.waitForFinished();
    return memory;
}

// A live reply of the simulated instrument, as the link hands it on.
RecBuffer simulatedReply() {
    const Frame live = Sim::InstrumentModel().liveFrame(MeasFrame::wiring3L1N, 0);
    RecBuffer frame{};
    std::copy(live.begin(), live.end(), frame.begin());
    return frame;
}

void backlog(const QString& agentProgram, Mosquitto& broker, int instruments, int minutes) {
    auto sims = startSims(instruments);
    QTemporaryDir dir;
    const QString config = writeConfig(dir, broker, sims);
    // The readings of `minutes` without a broker, one per instrument per second, as the
    // agent queues them.
    const NumericReply reply = decodeReply(simulatedReply());
    const qint64 queued = qint64(instruments) * minutes * 60;
    {
        Outbox outbox;
        outbox.open(dir.path(), Outbox::Mqtt, 512LL << 20);
        const QDateTime start = QDateTime::currentDateTime().addSecs(-minutes * 60);
        for (int s = 0; s < minutes * 60; ++s)
            for (int i = 0; i < instruments; ++i) {
                const QString name = QStringLiteral("i%1").arg(i);
                outbox.add(name, Payload::stateJson(start.addSecs(s), reply),
                           Payload::influxLine("bench", name, start.addSecs(s), reply));
            }
    }
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    StateWatch watch(broker.port());
    QProcess agent;
    startAgent(agent, agentProgram, dir, config);
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    double first = 0, last = 0;
    while (sent < queued && clock.elapsed() < 120000) {
        waitMs(50);
        sent = 0;
        for (const auto& state : watch.states())
            if (state.timeMs < startedMs) {
                if (sent++ == 0) first = state.receivedMs;
                last = state.receivedMs;
            }
    }
    std::printf(
        "backlog of %d min x %d instruments: %lld of %lld readings sent, %.0f readings/s "
        "(%.1f s from the first to the last; %.1f s from the agent's start)\n",
        minutes, instruments, static_cast<long long>(sent), static_cast<long long>(queued),
        static_cast<double>(sent) / std::max(0.001, (last - first) / 1000.0),
        (last - first) / 1000.0, (last - static_cast<double>(startedMs)) / 1000.0);
    agent.terminate();
    agent.waitForFinished();
}

double cpuNowMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// What one reading costs in the agent's own code, without the event loop: the two payloads,
// its way into the outbox, and its way out once acknowledged.
void parts() {
    const RecBuffer frame = simulatedReply();
    const NumericReply reply = decodeReply(frame);
    const QDateTime now = QDateTime::currentDateTime();
    constexpr int kCount = 2000;
    const auto perCall = [](const char* what, auto&& step) {
        const double from = cpuNowMs();
        for (int i = 0; i < kCount; ++i) step(i);
        std::printf("  %-34s %.4f ms CPU\n", what, (cpuNowMs() - from) / kCount);
    };
    std::printf("one reading's parts (%d each):\n", kCount);
    perCall("decode the reply", [&](int) { (void)decodeReply(frame); });
    perCall("state JSON", [&](int) { (void)Payload::stateJson(now, reply); });
    perCall("InfluxDB line", [&](int) { (void)Payload::influxLine("bench", "i0", now, reply); });
    QTemporaryDir dir;
    Outbox outbox;
    outbox.open(dir.path(), Outbox::Mqtt, 512LL << 20);
    const QByteArray state = Payload::stateJson(now, reply);
    std::vector<qint64> ids;
    // As the agent with MQTT only: no InfluxDB line.
    perCall("into the outbox", [&](int) { ids.push_back(outbox.add("i0", state, "")); });
    perCall("out of it (acknowledged, flushed)", [&](int i) {
        outbox.done(Outbox::Mqtt, ids[static_cast<std::size_t>(i)]);
        if (i % 8 == 7) outbox.flush();
    });
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    if (qEnvironmentVariableIsEmpty("KORVANE_SIM"))
        qputenv("KORVANE_SIM", (dir + "/korvane-sim").toUtf8());
    const QString agentProgram = dir + "/korvane-agent";
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (argc > 2 && std::strcmp(argv[2], "parts") == 0) {
        parts();
        return 0;
    }
    // The subscriber takes the whole backlog: no bound on what the broker queues for it.
    Mosquitto broker({{}, {}, {}, {}, "max_queued_messages 0\n"});
    if (!broker.server().start()) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    if (argc > 2 && std::atoi(argv[2]) > 0) {
        steady(agentProgram, broker, std::atoi(argv[2]), seconds);
        return 0;
    }
    if (argc <= 2 || std::strcmp(argv[2], "backlog") != 0) {
        const Resident few = steady(agentProgram, broker, 8, seconds);
        steady(agentProgram, broker, 32, seconds);
        const Resident many = steady(agentProgram, broker, 64, seconds);
        std::printf("each instrument beyond 8 adds %.3f MB resident (%.3f MB of its own)\n",
                    (many.all - few.all) / 56, (many.own - few.own) / 56);
    }
    backlog(agentProgram, broker, 32, 10);
    return 0;
}
