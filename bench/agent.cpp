// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent with 8, 32 and 64 simulated instruments (korvane-sim on pseudo-terminals), a
// real mosquitto and a real influxd on loopback: the agent's CPU per reading, the bytes it
// has written to storage per reading (/proc/PID/io), the latency from a reply's receipt to its
// delivery at a subscriber, resident memory per instrument, and the rate at which a 10-minute
// backlog of 32 instruments goes out once the broker is there. `paired` runs the agent and
// bench/python_poller.py (the script a user would write, same outputs) on the same
// simulators, unpaced and paced, with 1, 8 and 32 instruments.
// Needs korvane-agent and korvane-sim beside it.
// Usage: bench_agent [SECONDS per run, 20] [backlog: only the backlog | parts: only the
// agent's own code for one reading, without the event loop | paired | N: only N instruments]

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

// What the process has had written to storage so far, in bytes (the page cache's pages it
// dirtied, whenever the system writes them out).
double storageBytes(qint64 pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:")) return line.mid(12).trimmed().toDouble();
    return -1;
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
        process_.start("mosquitto_sub",
                       {"-h", "127.0.0.1", "-p", QString::number(port), "-q", "1", "-t",
                        "korvane/bench/+/state", "-t", "korvane/bench/+/history", "-F", "%U %p"});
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

// On the disk the build is on: a temporary folder may be a tmpfs, which counts no writes.
std::unique_ptr<QTemporaryDir> stateDir() {
    return std::make_unique<QTemporaryDir>(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/bench-agent-XXXXXX"));
}

QString writeConfig(const QTemporaryDir& dir, const Mosquitto& broker, const Influxd* influx,
                    const std::vector<std::unique_ptr<SimProcess>>& sims) {
    QByteArray text = "[mqtt]\nurl = " + broker.url().toUtf8() + "\ndiscovery = no\n" +
                      "[agent]\nstate-dir = " + dir.path().toUtf8() + "\n";
    if (influx) text += "[influxdb]\nurl = " + influx->url().toUtf8() + "\ndb = bench\n";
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

std::vector<std::unique_ptr<SimProcess>> startSims(int count, bool paced = false) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < count; ++i)
        sims.push_back(
            std::make_unique<SimProcess>(paced ? QStringList{"--paced"} : QStringList{}));
    return sims;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

struct Run {
    double cpuMsPerReading = -1;
    double storageBytesPerReading = -1;
    Resident memory;
};

// Runs `program` until every instrument publishes, then `seconds` more: its CPU and storage
// writes per reading the subscriber saw.
Run measure(QProcess& program, StateWatch& watch, int instruments, int seconds,
            std::vector<double>* latency = nullptr) {
    QElapsedTimer clock;
    clock.start();
    while (watch.states().size() < static_cast<std::size_t>(instruments * 2) &&
           clock.elapsed() < 60000)
        waitMs(100);
    const std::size_t from = watch.states().size();
    const double cpuFrom = cpuMs(program.processId());
    const double bytesFrom = storageBytes(program.processId());
    waitMs(seconds * 1000);
    Run run;
    const auto& states = watch.states();
    const auto readings = static_cast<double>(std::max<std::size_t>(states.size() - from, 1));
    run.cpuMsPerReading = (cpuMs(program.processId()) - cpuFrom) / readings;
    run.storageBytesPerReading = (storageBytes(program.processId()) - bytesFrom) / readings;
    run.memory = residentMB(program.processId());
    if (latency)
        for (std::size_t i = from; i < states.size(); ++i)
            latency->push_back(states[i].receivedMs - static_cast<double>(states[i].timeMs));
    return run;
}

Run steady(const QString& agentProgram, Mosquitto& broker, Influxd& influx, int instruments,
           int seconds) {
    auto sims = startSims(instruments);
    const auto dir = stateDir();
    const QString config = writeConfig(*dir, broker, &influx, sims);
    StateWatch watch(broker.port());
    QProcess agent;
    startAgent(agent, agentProgram, *dir, config);
    // At least 480 readings: with few instruments a short run is a few dozen, and one-off work
    // (the first writes of a file) would weigh on each far more than in the larger runs.
    seconds = std::max(seconds, 480 / instruments);
    std::vector<double> latency;
    const Run run = measure(agent, watch, instruments, seconds, &latency);
    std::printf(
        "%3d instruments: %6.1f readings/s, CPU %.3f ms per reading, storage %.0f bytes "
        "written per reading, latency p50 %.1f ms p99 %.1f ms, resident %.1f MB (%.2f MB per "
        "instrument), its own %.1f MB (%.2f MB per instrument)\n",
        instruments, static_cast<double>(latency.size()) / seconds, run.cpuMsPerReading,
        run.storageBytesPerReading, percentile(latency, 0.5), percentile(latency, 0.99),
        run.memory.all, run.memory.all / instruments, run.memory.own, run.memory.own / instruments);
    std::fflush(stdout);
    agent.terminate();
    agent.waitForFinished();
    return run;
}

// The agent and the Python poller in turn on the same simulators, both to MQTT and InfluxDB.
void paired(const QString& agentProgram, Mosquitto& broker, Influxd& influx, int seconds) {
    const QString poller = QCoreApplication::applicationDirPath() + "/python_poller.py";
    std::printf("agent against %s (CPU per reading; agent/poller):\n", qPrintable(poller));
    for (const bool paced : {false, true})
        for (const int instruments : {1, 8, 32}) {
            auto sims = startSims(instruments, paced);
            // At least 120 readings each, as in steady().
            const int runSeconds = std::max(seconds, 120 / instruments);
            const auto dir = stateDir();
            Run agentRun, pollerRun;
            {
                StateWatch watch(broker.port());
                QProcess agent;
                startAgent(agent, agentProgram, *dir, writeConfig(*dir, broker, &influx, sims));
                agentRun = measure(agent, watch, instruments, runSeconds);
                agent.terminate();
                agent.waitForFinished();
            }
            {
                StateWatch watch(broker.port());
                QStringList args{poller, QString::number(broker.port()), influx.url(), "bench",
                                 "bench"};
                for (const auto& sim : sims) args << sim->device();
                QProcess script;
                script.setStandardErrorFile(dir->filePath("poller.log"));
                script.start("/usr/bin/python3", args);
                pollerRun = measure(script, watch, instruments, runSeconds);
                script.kill();
                script.waitForFinished();
            }
            std::printf(
                "  %-7s %2d instruments: agent %.3f ms, poller %.3f ms: %.2f x; storage "
                "agent %.0f, poller %.0f bytes per reading\n",
                paced ? "paced" : "unpaced", instruments, agentRun.cpuMsPerReading,
                pollerRun.cpuMsPerReading, agentRun.cpuMsPerReading / pollerRun.cpuMsPerReading,
                agentRun.storageBytesPerReading, pollerRun.storageBytesPerReading);
            std::fflush(stdout);
        }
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
    const QString config = writeConfig(dir, broker, nullptr, sims);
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
    perCall("out of it (acknowledged at once)",
            [&](int i) { outbox.done(Outbox::Mqtt, ids[static_cast<std::size_t>(i)]); });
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
    Influxd influx;
    if (!influx.server().start() || influx.query("CREATE DATABASE bench").isEmpty()) {
        std::fprintf(stderr, "influxd did not start\n");
        return 1;
    }
    if (argc > 2 && std::atoi(argv[2]) > 0) {
        steady(agentProgram, broker, influx, std::atoi(argv[2]), seconds);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "paired") == 0) {
        paired(agentProgram, broker, influx, seconds);
        return 0;
    }
    if (argc <= 2 || std::strcmp(argv[2], "backlog") != 0) {
        const Resident few = steady(agentProgram, broker, influx, 8, seconds).memory;
        steady(agentProgram, broker, influx, 32, seconds);
        const Resident many = steady(agentProgram, broker, influx, 64, seconds).memory;
        std::printf("each instrument beyond 8 adds %.3f MB resident (%.3f MB of its own)\n",
                    (many.all - few.all) / 56, (many.own - few.own) / 56);
    }
    backlog(agentProgram, broker, 32, 10);
    return 0;
}
