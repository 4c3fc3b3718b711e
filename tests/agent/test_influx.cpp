// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent against a real InfluxDB 1.x on loopback and korvane-sim: every reading is one
// point with the instrument's values, also across an outage of the database.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstring>

#include "agent/Agent.h"
#include "tests/support/Servers.h"
#include "tests/support/SimProcess.h"

namespace {

// The points of korvane as rows of column -> value, by time in ms.
// A database name that reaches the server whole only when it is percent-encoded in the URL.
const QString kDatabase = QStringLiteral("korvane+1 &x");

QMap<qint64, QJsonObject> points(const Influxd& influx) {
    const QJsonObject answer =
        QJsonDocument::fromJson(influx.query("SELECT * FROM \"" + kDatabase + "\"..korvane"))
            .object();
    const QJsonObject series = answer["results"][0]["series"][0].toObject();
    const QJsonArray columns = series["columns"].toArray();
    QMap<qint64, QJsonObject> rows;
    for (const QJsonValue& values : series["values"].toArray()) {
        QJsonObject row;
        for (qsizetype c = 0; c < columns.size(); ++c) row.insert(columns[c].toString(), values[c]);
        rows.insert(row["time"].toInteger(), row);
    }
    return rows;
}

class AgentInflux : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(influx.server().start(30000)) << "influxd did not start";
        ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start (KORVANE_SIM)";
        ASSERT_FALSE(influx.query("CREATE DATABASE \"" + kDatabase + '"').isEmpty());
    }

    Influxd influx;
    SimProcess sim{{}};
    QTemporaryDir state;
};

// Each reading is one point tagged with its site, instrument and wiring, with a field per
// present reading equal to what the instrument sent, in a database whose name holds a '+';
// the readings of an outage of the database come afterwards, each once. (An outage of four readings
// is to the agent what a longer one is, and keeps the test short.)
TEST_F(AgentInflux, EveryReadingIsOnePointAlsoAcrossAnOutage) {
    AgentConfig config;
    config.instruments.append({"m 1", "site,a", sim.device(), MeasFrame::wiring3L, 0});
    config.influx.url = QUrl(influx.url());
    config.influx.db = kDatabase;
    config.stateDir = state.path();
    Agent agent(config);
    QList<LiveReading> readings;
    QObject::connect(&agent, &Agent::queued,
                     [&](const QString&, const LiveReading& reading) { readings << reading; });
    ASSERT_EQ(agent.start(), "");
    agent.setRetryMs(200);
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= 2; }, 15000));

    influx.server().stop();
    const qsizetype before = readings.size();
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= before + 4; }, 30000))
        << "the agent did not poll on while the database was away";
    ASSERT_GE(agent.outbox().waiting(), 1);
    ASSERT_TRUE(influx.server().start(30000));
    const qsizetype expected = readings.size();
    ASSERT_TRUE(waitUntil([&] { return points(influx).size() >= expected; }, 20000));
    ASSERT_TRUE(
        waitUntil([&] { return agent.outbox().waiting() <= readings.size() - expected; }, 5000));

    const QMap<qint64, QJsonObject> rows = points(influx);
    for (qsizetype n = 0; n < expected; ++n) {
        const LiveReading& reading = readings[n];
        const qint64 ms = reading.receivedAt.toMSecsSinceEpoch();
        ASSERT_TRUE(rows.contains(ms)) << "reading " << n << " is missing";
        const QJsonObject& row = rows[ms];
        EXPECT_EQ(row["site"].toString(), "site,a");
        EXPECT_EQ(row["instrument"].toString(), "m 1");
        EXPECT_EQ(row["wiring"].toString(), "3L");
        for (int r = 0; r < kLiveFieldCount; ++r) {
            // Three-wire's own keys; no field for what it does not measure, nor a phase key for
            // a line-to-line quantity.
            const char* phaseKey = kReadingColumns[r].key;
            const char* key = readingKey(Reading(r), MeasFrame::wiring3L);
            if (!key || std::strcmp(key, phaseKey) != 0)
                EXPECT_TRUE(row[phaseKey].isNull() || row[phaseKey].isUndefined()) << phaseKey;
            if (!measuredIn(Reading(r), MeasFrame::wiring3L)) continue;
            const QString sent = reading.readings.text(static_cast<Reading>(r));
            if (sent.isEmpty())
                EXPECT_TRUE(row[key].isNull()) << key;
            else if (isWord(static_cast<Reading>(r)))
                EXPECT_EQ(row[key].toString(), sent) << key;
            else
                EXPECT_EQ(row[key].toDouble(), sent.toDouble()) << key << " " << sent.toStdString();
        }
    }
}

}  // namespace
