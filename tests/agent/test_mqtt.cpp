// korvane-agent against a real mosquitto on loopback and korvane-sim on a pseudo-terminal:
// what reaches a subscriber is what the instrument sent, reading by reading.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "agent/Agent.h"
#include "export/ReadingsCsv.h"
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
        if (!broker.server().start()) GTEST_SKIP() << "mosquitto did not start";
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
    QObject::connect(&agent, &Agent::queued,
                     [&](const QString&, const LiveReading& reading) { readings << reading; });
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
    EXPECT_TRUE(agent.outbox().waiting() <= 1);  // acknowledged readings have left

    // A newcomer sees what is retained.
    Subscriber late(broker.port(), "#");
    ASSERT_TRUE(late.ready());
    ASSERT_TRUE(waitUntil([&] { return late.lines().size() >= 44; }, 5000));
    const QStringList retained = late.lines();
    EXPECT_TRUE(retained.contains("1 korvane/s1/m1/status online"));
    EXPECT_TRUE(retained.contains("1 korvane/s1/m1/availability online"));
    EXPECT_TRUE(retained.contains(R"(1 korvane/s1/m1/status/details {"dropped":0})"));
    EXPECT_EQ(matching(retained, "1 homeassistant/sensor/korvane_s1_m1/").size(), 41);

    ASSERT_TRUE(publish(broker.port(), "homeassistant/status", "online"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return matching(late.lines(), "0 homeassistant/sensor/korvane_s1_m1/").size() == 41;
        },
        5000));

    sim.kill();
    ASSERT_TRUE(waitUntil(
        [&] { return late.lines().contains("0 korvane/s1/m1/availability offline"); }, 15000));
}

}  // namespace
