// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent when its state disk fails it, with a real mosquitto and korvane-sim: a full
// disk, a damaged outbox and a read-only state directory never stop delivery, and what
// could not be kept is counted. The disks are tmpfs mounts in this test's own mount
// namespace (it runs as root), so the host sees none of them.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <csignal>
#include <cstdio>

#include "agent/Agent.h"
#include "export/ReadingsCsv.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Servers.h"
#include "tests/support/SimProcess.h"

namespace {

// A private mount namespace for this process, once; false where it cannot be had.
bool ownMounts() {
    static const bool done = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return done;
}

bool mountTmpfs(const QString& dir, const char* options) {
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options) == 0;
}

QStringList statesOf(const QStringList& lines) {
    QStringList states;
    for (const QString& line : lines)
        if (line.startsWith("0 korvane/s1/m1/state ")) states << line;
    return states;
}

// Each state newer than the one before.
bool neverBackInTime(const QStringList& states) {
    static const QRegularExpression time(QStringLiteral("\"time\":\"([^\"]*)\""));
    for (qsizetype n = 1; n < states.size(); ++n)
        if (time.match(states[n]).captured(1) <= time.match(states[n - 1]).captured(1))
            return false;
    return true;
}

bool hasTime(const QStringList& states, const QDateTime& time) {
    const QString text = "\"time\":\"" + ReadingsCsv::isoTime(time) + '"';
    for (const QString& state : states)
        if (state.contains(text)) return true;
    return false;
}

class AgentStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        if (!ownMounts()) GTEST_SKIP() << "no mount namespace of its own (not root?)";
        ASSERT_TRUE(broker.server().start()) << "mosquitto did not start";
        ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start (KORVANE_SIM)";
    }
    void TearDown() override {
        for (const QString& dir : mounted)
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    }
    QString disk(const char* options) {
        const QString dir = root.filePath(QString::number(mounted.size()));
        QDir().mkpath(dir);
        if (mountTmpfs(dir, options)) mounted << dir;
        return dir;
    }
    AgentConfig config(const QString& stateDir) const {
        AgentConfig config;
        config.instruments.append({"m1", "s1", sim.device(), MeasFrame::wiring3L1N, 0});
        config.mqtt.host = "127.0.0.1";
        config.mqtt.port = broker.port();
        config.mqtt.discovery = false;
        config.stateDir = stateDir;
        return config;
    }

    Mosquitto broker;
    SimProcess sim{{}};
    QTemporaryDir root;
    QStringList mounted;
};

// A full state disk: with the broker up every reading still arrives, and needs no disk; with
// the broker frozen (its connection open, nothing acknowledged) what cannot be kept is
// counted and published once it answers; once there is room again the outbox keeps readings.
TEST_F(AgentStorage, AFullDiskStopsNoDeliveryAndCountsWhatItLoses) {
    const QString state = disk("size=512k");
    ASSERT_EQ(mounted.size(), 1);
    Subscriber subscriber(broker.port(), "korvane/s1/m1/#");
    ASSERT_TRUE(subscriber.ready());
    LogCapture log;
    Agent agent(config(state));
    QList<LiveReading> readings;
    QObject::connect(&agent, &Agent::queued,
                     [&](const QString&, const LiveReading& reading) { readings << reading; });
    agent.setRetryMs(200);
    ASSERT_EQ(agent.start(), "");
    agent.setRetryMs(200);
    ASSERT_TRUE(waitUntil([&] { return statesOf(subscriber.lines()).size() >= 2; }, 15000));

    // The disk fills up.
    {
        QFile filler(state + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const qsizetype full = readings.size();
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= full + 3; }, 15000));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList states = statesOf(subscriber.lines());
            for (const LiveReading& reading : readings)
                if (!hasTime(states, reading.receivedAt)) return false;
            return true;
        },
        10000))
        << "every reading reaches the subscriber";
    EXPECT_EQ(agent.outbox().dropped("m1"), 0);

    // The broker freezes: what it does not acknowledge cannot be kept either, and is counted.
    ASSERT_EQ(::kill(static_cast<pid_t>(broker.server().pid()), SIGSTOP), 0);
    ASSERT_TRUE(waitUntil([&] { return agent.outbox().dropped("m1") >= 2; }, 15000))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("cannot write the outbox " + agent.outbox().path() +
                                    ": no space left on device"))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("readings not acknowledged by every publisher were dropped"))
        << log.text().toStdString();
    const qint64 lost = agent.outbox().dropped("m1");
    ASSERT_EQ(::kill(static_cast<pid_t>(broker.server().pid()), SIGCONT), 0);
    static const QRegularExpression details(QStringLiteral(R"(status/details \{"dropped":(\d+),)"));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& line : subscriber.lines())
                if (const auto match = details.match(line);
                    match.hasMatch() && match.captured(1).toLongLong() >= lost)
                    return true;
            return false;
        },
        15000))
        << subscriber.lines().join('\n').toStdString();
    EXPECT_EQ(log.text().count("no space left on device"), 1) << "once per episode";

    // Room again, and the broker away: the outbox keeps what waits for it.
    ASSERT_TRUE(QFile::remove(state + "/filler"));
    broker.server().stop();
    ASSERT_TRUE(waitUntil([&] { return agent.outbox().problem().isEmpty(); }, 30000))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("the outbox " + agent.outbox().path() + " is written again"));
}

// A damaged outbox at start is moved aside and named, the readings that can still be read
// from it are sent, and the agent publishes; an empty file is simply a new outbox.
TEST_F(AgentStorage, ADamagedOutboxIsSetAsideAndWhatCanBeReadIsSent) {
    const struct {
        const char* name;
        qint64 offset;  // where garbage overwrites the file, -1: none
        qint64 size;    // how much, -1: the file is emptied
        bool damaged;
        const char* rootOf = nullptr;  // garbage over the root page of this index instead
    } cases[] = {
        {"garbage", 0, 1 << 20, true},
        {"overwritten pages", 19 * 4096, 2 * 4096, true},
        {"empty", 0, -1, false},
        {"index page", 0, 4096, true, "mqtt_waiting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir state;
        {
            Outbox earlier;
            ASSERT_EQ(earlier.open(state.path(), Outbox::Mqtt, 64 << 20), "");
            for (int n = 0; n < 60; ++n)
                earlier.add("m1",
                            R"({"time":"earlier-)" + QByteArray::number(n) + "\",\"pad\":\"" +
                                QByteArray(1000, 'p') + "\"}",
                            "");
        }
        qint64 offset = c.offset;
        if (c.rootOf) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "root");
                db.setDatabaseName(state.filePath("outbox.sqlite"));
                ASSERT_TRUE(db.open());
                QSqlQuery query(db);
                ASSERT_TRUE(query.exec(
                    QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'")
                        .arg(c.rootOf)));
                ASSERT_TRUE(query.next());
                offset = (query.value(0).toLongLong() - 1) * 4096;
            }
            QSqlDatabase::removeDatabase("root");
        }
        QFile file(state.filePath("outbox.sqlite"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (c.size < 0) {
            file.resize(0);
        } else {
            file.seek(offset);
            QByteArray garbage(c.size, 0);
            for (qsizetype i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) % 251);
            file.write(garbage);
        }
        file.close();

        Subscriber subscriber(broker.port(), "korvane/s1/m1/#");
        ASSERT_TRUE(subscriber.ready());
        LogCapture log;
        Agent agent(config(state.path()));
        ASSERT_EQ(agent.start(), "");
        ASSERT_TRUE(waitUntil([&] { return !statesOf(subscriber.lines()).isEmpty(); }, 15000))
            << log.text().toStdString();
        const QString logged = log.text();
        static const QRegularExpression aside(QStringLiteral(
            "was damaged \\(.*\\): moved aside as (\\S+); (\\d+) readings could still be read"));
        const auto match = aside.match(logged);
        EXPECT_EQ(match.hasMatch(), c.damaged) << logged.toStdString();
        if (!match.hasMatch()) continue;
        EXPECT_TRUE(QFile::exists(match.captured(1)));
        const int saved = match.captured(2).toInt();
        if (c.offset > 0) EXPECT_GT(saved, 0);
        // A damaged index costs nothing: the readings are read from the table itself.
        if (c.rootOf) EXPECT_EQ(saved, 60);
        ASSERT_TRUE(waitUntil([&] { return subscriber.lines().filter("earlier-").size() >= saved; },
                              10000));
    }
}

// A state directory the agent cannot write is named with the system's reason, and the
// agent publishes all the same; once it can be written, the backlog it held is sent without a
// restart.
TEST_F(AgentStorage, AReadOnlyStateDirectoryIsNamedAndItsBacklogSentOnceWritable) {
    const QString state = disk("size=1m");
    ASSERT_EQ(mounted.size(), 1);
    {
        Outbox earlier;
        ASSERT_EQ(earlier.open(state, Outbox::Mqtt, 64 << 20), "");
        for (int n = 0; n < 30; ++n)
            earlier.add("m1", R"({"time":"earlier-)" + QByteArray::number(n) + "\"}", "");
    }
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(state).constData(), nullptr,
                      MS_REMOUNT | MS_RDONLY, nullptr),
              0);
    Subscriber subscriber(broker.port(), "korvane/s1/m1/#");
    ASSERT_TRUE(subscriber.ready());
    LogCapture log;
    Agent agent(config(state));
    ASSERT_EQ(agent.start(), "");
    ASSERT_TRUE(waitUntil([&] { return statesOf(subscriber.lines()).size() >= 2; }, 15000))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains("cannot write " + state + ": read-only file system"))
        << log.text().toStdString();

    ASSERT_EQ(::mount(nullptr, QFile::encodeName(state).constData(), nullptr, MS_REMOUNT, nullptr),
              0);
    ASSERT_TRUE(waitUntil(
        [&] {
            return subscriber.lines().filter("korvane/s1/m1/history {\"time\":\"earlier-").size() >=
                   30;
        },
        30000))
        << log.text().toStdString();
    EXPECT_TRUE(neverBackInTime(statesOf(subscriber.lines())));
}

}  // namespace
