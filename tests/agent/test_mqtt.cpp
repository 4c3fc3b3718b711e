// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent against a real mosquitto on loopback and korvane-sim on a pseudo-terminal:
// what reaches a subscriber is what the instrument sent, reading by reading.

#include <gtest/gtest.h>

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "agent/Agent.h"
#include "agent/Energy.h"
#include "agent/Payloads.h"
#include "export/ReadingsCsv.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Servers.h"
#include "tests/support/SimProcess.h"

namespace {

// The raw text of `key` in a state object: the digits as they went out.
QString rawValue(const QString& json, const char* key) {
    const QRegularExpression pattern(QStringLiteral("\"%1\":(\"[^\"]*\"|[^,}]*)").arg(key));
    const QString value = pattern.match(json).captured(1);
    return value.startsWith(u'"') ? value.mid(1, value.size() - 2) : value;
}

QStringList matching(const QStringList& lines, const QString& prefix) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix)) found << line.mid(prefix.size());
    return found;
}

class AgentMqtt : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        // The install step installs mosquitto: a broker that does not start is a failure.
        ASSERT_TRUE(broker.server().start()) << "mosquitto did not start";
        ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start (KORVANE_SIM)";
    }

    AgentConfig config() const {
        AgentConfig config;
        config.instruments.append({"m1", "s1", sim.device(), MeasFrame::wiring3L1N, 0});
        config.mqtt.host = "127.0.0.1";
        config.mqtt.port = broker.port();
        config.stateDir = state.path();
        return config;
    }

    // Collects the readings `agent` queued, in order.
    static void collect(Agent& agent, QList<LiveReading>& readings) {
        QObject::connect(
            &agent, &Agent::queued,
            [&readings](const QString&, const LiveReading& reading) { readings << reading; });
    }

    Mosquitto broker;
    SimProcess sim{{}};
    QTemporaryDir state;
};

// Every state is the reading the session confirmed, digit for digit, in order; status and
// availability are retained; the discovery configs are retained and sent again when Home
// Assistant says it is online; a lost instrument turns availability offline.
TEST_F(AgentMqtt, PublishesEveryReadingAsTheInstrumentSentIt) {
    Subscriber subscriber(broker.port(), "#");
    ASSERT_TRUE(subscriber.ready());
    Agent agent(config());
    QList<LiveReading> readings;
    collect(agent, readings);
    ASSERT_EQ(agent.start(), "");
    const QString state = QStringLiteral("0 korvane/s1/m1/state ");
    ASSERT_TRUE(waitUntil([&] { return matching(subscriber.lines(), state).size() >= 3; }, 15000));

    const QStringList states = matching(subscriber.lines(), state);
    ASSERT_LE(states.size(), readings.size());
    for (int n = 0; n < states.size(); ++n) {
        const LiveReading& reading = readings[n];
        EXPECT_EQ(rawValue(states[n], "time"), ReadingsCsv::isoTime(reading.receivedAt));
        EXPECT_EQ(rawValue(states[n], "wiring"), "3L-1N");
        for (int r = 0; r < kLiveFieldCount; ++r) {
            const QString sent = reading.readings.text(static_cast<Reading>(r));
            EXPECT_EQ(rawValue(states[n], kReadingColumns[r].key), sent.isEmpty() ? "null" : sent)
                << kReadingColumns[r].key;
        }
    }
    // Acknowledged readings leave with the outbox's next flush.
    EXPECT_TRUE(waitUntil([&] { return agent.outbox().waiting() <= 1; }, 5000))
        << agent.outbox().waiting() << " readings still in the outbox";

    // A newcomer sees what is retained.
    Subscriber late(broker.port(), "#");
    ASSERT_TRUE(late.ready());
    ASSERT_TRUE(waitUntil([&] { return late.lines().size() >= 47; }, 5000));
    const QStringList retained = late.lines();
    EXPECT_TRUE(retained.contains("1 korvane/s1/m1/status online"));
    EXPECT_TRUE(retained.contains("1 korvane/s1/m1/availability online"));
    EXPECT_TRUE(
        retained.contains(R"(1 korvane/s1/m1/status/details {"dropped":0,"refused_frames":0})"));
    EXPECT_EQ(matching(retained, "1 homeassistant/sensor/korvane_s1_-m1/").size(), 41 + 3);

    ASSERT_TRUE(publish(broker.port(), "homeassistant/status", "online"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return matching(late.lines(), "0 homeassistant/sensor/korvane_s1_-m1/").size() ==
                   41 + 3;
        },
        5000));

    sim.kill();
    ASSERT_TRUE(waitUntil(
        [&] { return late.lines().contains("0 korvane/s1/m1/availability offline"); }, 15000));
}

// The live replies the simulator logged having sent.
qsizetype liveReplies(const QString& simLog) {
    return simLog.count(QStringLiteral("answered %1 bytes").arg(MeasFrame::kLength));
}

// The states seen, each time once, in the order they came; false when a time came again
// with other values or out of order (QoS 1 may repeat a state, never change or reorder it).
bool inOrderOnce(const QStringList& states, QStringList& times) {
    QHash<QString, QString> seen;
    for (const QString& state : states) {
        const QString time = rawValue(state, "time");
        if (seen.contains(time)) {
            if (seen[time] != state) return false;
            continue;
        }
        if (!times.isEmpty() && time < times.last()) return false;
        seen.insert(time, state);
        times << time;
    }
    return true;
}

// True when every state is newer than the one before and carries energy counters no lower:
// what Home Assistant must see on a state topic.
bool neverBack(const QStringList& states) {
    for (qsizetype n = 1; n < states.size(); ++n) {
        if (rawValue(states[n], "time") <= rawValue(states[n - 1], "time")) return false;
        for (const char* counter : {"energy_import", "energy_export", "reactive_energy"})
            if (rawValue(states[n], counter).toDouble() <
                rawValue(states[n - 1], counter).toDouble())
                return false;
    }
    return true;
}

QStringList timesOf(const QList<LiveReading>& readings) {
    QStringList times;
    for (const LiveReading& reading : readings) times << ReadingsCsv::isoTime(reading.receivedAt);
    return times;
}

// The broker goes away and comes back: the agent polls on into its outbox and afterwards
// every reading of the outage arrives on the history topic, in order, none lost, while the
// state topic goes on with new readings only. An outage of four readings is to the agent
// what a longer one is (several readings queued, several tries to reconnect) and keeps the
// test short.
TEST_F(AgentMqtt, ReadingsOfABrokerOutageArriveAfterwardsInOrder) {
    Subscriber subscriber(broker.port(), "korvane/s1/m1/+");
    ASSERT_TRUE(subscriber.ready());
    Agent agent(config());
    QList<LiveReading> readings;
    collect(agent, readings);
    ASSERT_EQ(agent.start(), "");
    agent.setRetryMs(200);
    ASSERT_TRUE(waitUntil([&] { return subscriber.lines().size() >= 1; }, 15000));

    broker.server().stop();
    const qsizetype before = readings.size();
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= before + 4; }, 30000))
        << "the agent did not poll on while the broker was away";
    EXPECT_GE(agent.outbox().waiting(), 1);
    ASSERT_TRUE(broker.server().start());
    ASSERT_TRUE(subscriber.ready());  // before the agent, which waits for the event loop
    const qsizetype expected = readings.size();
    const auto delivered = [&] {
        QStringList times;
        inOrderOnce(matching(subscriber.lines(), "0 korvane/s1/m1/history "), times);
        for (const QString& state : matching(subscriber.lines(), "0 korvane/s1/m1/state "))
            times << rawValue(state, "time");
        times.sort();
        times.removeDuplicates();
        return times;
    };
    ASSERT_TRUE(waitUntil([&] { return delivered().size() >= expected; }, 20000));
    EXPECT_EQ(delivered().mid(0, expected), timesOf(readings).mid(0, expected));
    QStringList history;
    EXPECT_TRUE(inOrderOnce(matching(subscriber.lines(), "0 korvane/s1/m1/history "), history));
    EXPECT_FALSE(history.isEmpty()) << "the outage's readings came as history";
    EXPECT_TRUE(neverBack(matching(subscriber.lines(), "0 korvane/s1/m1/state ")));
}

// Past the outbox's bound the oldest readings go, and how many is published beside the status.
TEST_F(AgentMqtt, ReadingsDroppedFromAFullOutboxAreCountedInTheDetails) {
    {
        Outbox earlier;  // what a long outage left, over the bound below
        ASSERT_EQ(earlier.open(state.path(), Outbox::Mqtt, 1 << 20), "");
        const QByteArray padded = R"({"pad":")" + QByteArray(1000, 'x') + R"("})";
        for (int n = 0; n < 40; ++n) earlier.add("m1", padded, "");
    }
    // While the broker is away the first new reading finds the outbox full.
    broker.server().stop();
    AgentConfig bounded = config();
    bounded.maxOutboxBytes = 20000;
    Agent agent(bounded);
    ASSERT_EQ(agent.start(), "");
    ASSERT_TRUE(waitUntil([&] { return agent.outbox().dropped("m1") > 0; }, 15000));
    ASSERT_TRUE(broker.server().start());
    Subscriber subscriber(broker.port(), "korvane/s1/m1/status/details");
    ASSERT_TRUE(subscriber.ready(10000));
    static const QRegularExpression details(QStringLiteral(R"(\{"dropped":([1-9]\d*),)"));
    QString dropped;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& line : subscriber.lines())
                if (const auto match = details.match(line); match.hasMatch())
                    dropped = match.captured(1);
            return !dropped.isEmpty();
        },
        15000));
    EXPECT_EQ(dropped.toLongLong(), agent.outbox().dropped("m1"));
    EXPECT_LE(agent.outbox().bytes(), 20000);
}

// Killed with SIGKILL, the agent's last will says offline; readings queued by an agent that
// was killed while the broker was away are sent by the next one, as history: on the state
// topic neither time nor an energy counter ever goes back.
TEST_F(AgentMqtt, AKilledAgentsOutboxIsSentByTheNextOne) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    const QStringList args{"--port", sim.device(), "--wiring",    "3L-1N",
                           "--site", "s1",         "--name",      "m1",
                           "--mqtt", broker.url(), "--state-dir", state.path()};
    Subscriber subscriber(broker.port(), "korvane/#");
    ASSERT_TRUE(subscriber.ready());
    const QString stateTopic = QStringLiteral("0 korvane/s1/m1/state ");
    const QString historyTopic = QStringLiteral("0 korvane/s1/m1/history ");
    {
        QProcess agent;
        agent.start(program, args);
        ASSERT_TRUE(
            waitUntil([&] { return matching(subscriber.lines(), stateTopic).size() >= 3; }, 15000));
        agent.kill();
        agent.waitForFinished();
        ASSERT_TRUE(waitUntil(
            [&] { return subscriber.lines().contains("0 korvane/s1/m1/status offline"); }, 5000));
    }
    broker.server().stop();
    {
        QProcess agent;
        agent.setProcessChannelMode(QProcess::MergedChannels);
        const qsizetype answeredBefore = liveReplies(sim.log());
        agent.start(program, args);
        // Readings go into the outbox while no broker answers: four live replies sent make
        // at least three readings queued.
        ASSERT_TRUE(waitUntil([&] { return liveReplies(sim.log()) >= answeredBefore + 4; }, 30000))
            << "the agent did not poll while the broker was away";
        agent.kill();
        agent.waitForFinished();
    }
    const QDateTime brokerBack = QDateTime::currentDateTime();
    ASSERT_TRUE(broker.server().start());
    ASSERT_TRUE(subscriber.ready(10000));
    const qsizetype seen = matching(subscriber.lines(), stateTopic).size();
    QProcess agent;
    agent.start(program, args);
    // The third agent sends what the second one queued as history, and goes on live.
    ASSERT_TRUE(waitUntil(
        [&] {
            return matching(subscriber.lines(), historyTopic).size() >= 2 &&
                   matching(subscriber.lines(), stateTopic).size() >= seen + 3;
        },
        15000));
    QStringList times;
    EXPECT_TRUE(inOrderOnce(matching(subscriber.lines(), historyTopic), times));
    EXPECT_TRUE(neverBack(matching(subscriber.lines(), stateTopic)))
        << matching(subscriber.lines(), stateTopic).join('\n').toStdString();
    int queued = 0;
    for (const QString& time : times)
        if (QDateTime::fromString(time, Qt::ISODateWithMs) < brokerBack) ++queued;
    EXPECT_GE(queued, 2) << times.join(' ').toStdString();
    agent.terminate();
    agent.waitForFinished();
    EXPECT_TRUE(subscriber.lines().contains("0 korvane/s1/m1/status offline"));
}

// The energy counters survive a SIGKILL: the next agent starts from the counts on disk, which
// are never below what was published, and adds nothing for the time it was away.
TEST_F(AgentMqtt, EnergyCountersSurviveAKill) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    const QStringList args{"--port", sim.device(), "--wiring",    "3L-1N",
                           "--site", "s1",         "--name",      "m1",
                           "--mqtt", broker.url(), "--state-dir", state.path()};
    Subscriber subscriber(broker.port(), "korvane/s1/m1/state");
    ASSERT_TRUE(subscriber.ready());
    const QString stateTopic = QStringLiteral("0 korvane/s1/m1/state ");
    const auto counters = [](const QString& json) {
        QList<double> values;
        for (const char* key : {"energy_import", "energy_export", "reactive_energy"})
            values << rawValue(json, key).toDouble();
        return values;
    };
    const auto sum = [](const QList<double>& values) { return values[0] + values[1] + values[2]; };
    QList<double> published;
    {
        QProcess agent;
        agent.start(program, args);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList states = matching(subscriber.lines(), stateTopic);
                return !states.isEmpty() && sum(counters(states.last())) > 0;
            },
            20000));
        agent.kill();
        agent.waitForFinished();
        published = counters(matching(subscriber.lines(), stateTopic).last());
    }
    EnergyTotals onDisk;
    ASSERT_EQ(EnergyStore(state.filePath(Payload::nodeId("s1", "m1") + ".energy")).load(onDisk),
              "");
    const QList<double> kept{onDisk.importKwh, onDisk.exportKwh, onDisk.reactiveKvarh};
    for (int i = 0; i < 3; ++i) EXPECT_GE(Energy::text(kept[i]).toDouble(), published[i]);

    // What the new agent read itself; before that it sends what the killed one left unacknowledged.
    const QDateTime restart = QDateTime::currentDateTime();
    const auto newStates = [&] {
        QStringList fresh;
        for (const QString& json : matching(subscriber.lines(), stateTopic))
            if (QDateTime::fromString(rawValue(json, "time"), Qt::ISODateWithMs) >= restart)
                fresh << json;
        return fresh;
    };
    QProcess agent;
    agent.start(program, args);
    ASSERT_TRUE(waitUntil([&] { return newStates().size() >= 3; }, 15000));
    const QStringList states = newStates();
    // Its first reading joins nothing: the counts it carries are those kept.
    const QList<double> first = counters(states[0]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Energy::text(kept[i]), Energy::text(first[i]));
    for (int n = 1; n < states.size(); ++n)
        for (int i = 0; i < 3; ++i) EXPECT_GE(counters(states[n])[i], counters(states[n - 1])[i]);
    EXPECT_GT(sum(counters(states.last())), sum(first));
    agent.terminate();
    agent.waitForFinished();
}

// Frames the line garbles never become readings: they are counted in the details and told
// in the log.
TEST_F(AgentMqtt, RefusedFramesAreCountedInTheDetailsAndLogged) {
    SimProcess garbling{{"--corrupt-every", "2"}};
    ASSERT_FALSE(garbling.device().isEmpty());
    Subscriber subscriber(broker.port(), "korvane/s1/m1/status/details");
    ASSERT_TRUE(subscriber.ready());
    AgentConfig given = config();
    given.instruments[0].port = garbling.device();
    LogCapture log;
    Agent agent(given);
    ASSERT_EQ(agent.start(), "");
    agent.setFrameWatchMs(300);
    static const QRegularExpression refused(QStringLiteral(R"("refused_frames":([1-9]\d*)\})"));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& line : subscriber.lines())
                if (refused.match(line).hasMatch()) return true;
            return false;
        },
        15000))
        << subscriber.lines().join('\n').toStdString();
    EXPECT_TRUE(log.text().contains(QRegularExpression(
        "m1: the line gave \\d+ more frames that were refused, \\d+ since the start \\([1-9]\\d* "
        "for their CRC")))
        << log.text().toStdString();
}

}  // namespace
