// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox on disk: a reading stays until every publisher it is meant for has it, survives
// a reopen, and past the bound the oldest go first, counted.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "agent/Outbox.h"
#include "tests/support/SimProcess.h"

namespace {

QList<qint64> ids(const QList<Outbox::Entry>& entries) {
    QList<qint64> out;
    for (const Outbox::Entry& entry : entries) out << entry.id;
    return out;
}

class OutboxTest : public ::testing::Test {
  protected:
    void SetUp() override { ensureApplication(); }
    QTemporaryDir dir;
};

TEST_F(OutboxTest, AReadingLeavesWhenEveryPublisherHasItAndSurvivesAReopen) {
    QList<qint64> added;
    {
        Outbox outbox;
        ASSERT_EQ(outbox.open(dir.path(), Outbox::Mqtt | Outbox::Influx, 1 << 20), "");
        for (int n = 0; n < 4; ++n) added << outbox.add(n % 2 ? "b" : "a", "{}", "line");
        EXPECT_EQ(ids(outbox.waitingMqtt("a", 0, 10)), (QList<qint64>{added[0], added[2]}));
        EXPECT_EQ(ids(outbox.waitingMqtt("a", added[0], 10)), QList<qint64>{added[2]});
        EXPECT_EQ(ids(outbox.waitingInflux(0, 3)), added.mid(0, 3));
        outbox.done(Outbox::Mqtt, added[0]);
        outbox.done(Outbox::Influx, added[0]);
        outbox.done(Outbox::Mqtt, added[1]);
        outbox.flush();
        EXPECT_EQ(outbox.waiting(), 3);
        // A reading that was done for one publisher waits for the other only.
        EXPECT_EQ(ids(outbox.waitingMqtt("b", 0, 10)), QList<qint64>{added[3]});
        EXPECT_EQ(ids(outbox.waitingInflux(0, 10)), added.mid(1));
        outbox.done(Outbox::Mqtt, added[2]);  // not flushed: sent again after a restart
    }
    Outbox reopened;
    ASSERT_EQ(reopened.open(dir.path(), Outbox::Mqtt | Outbox::Influx, 1 << 20), "");
    Outbox second;  // another agent on the same state directory
    EXPECT_TRUE(second.open(dir.path(), Outbox::Mqtt, 1 << 20)
                    .startsWith("the outbox in " + dir.path() + " is in use by another agent"));
    EXPECT_EQ(ids(reopened.waitingInflux(0, 10)), added.mid(1));
    // With InfluxDB no longer configured, what waited only for it is let go.
    reopened.close();
    Outbox mqttOnly;
    ASSERT_EQ(mqttOnly.open(dir.path(), Outbox::Mqtt, 1 << 20), "");
    EXPECT_EQ(mqttOnly.waiting(), 1);  // the one of b the broker never acknowledged
    EXPECT_EQ(mqttOnly.add("c", "{}", "line") > added.last(), true);
}

// Publishers go on from the last id they sent, so an id is never given twice: not after the
// outbox emptied, nor in a file an earlier version numbered with SQLite's own counter.
TEST_F(OutboxTest, IdsKeepGrowingAfterItEmptiedAndAboveAnEarlierCount) {
    {
        QSqlDatabase earlier = QSqlDatabase::addDatabase("QSQLITE", "earlier");
        earlier.setDatabaseName(dir.filePath("outbox.sqlite"));
        ASSERT_TRUE(earlier.open());
        QSqlQuery query(earlier);
        ASSERT_TRUE(query.exec(
            "CREATE TABLE reading (id INTEGER PRIMARY KEY AUTOINCREMENT, instrument TEXT NOT "
            "NULL, state BLOB NOT NULL, line BLOB NOT NULL, waiting INTEGER NOT NULL, bytes "
            "INTEGER NOT NULL)"));
        ASSERT_TRUE(query.exec("INSERT INTO reading VALUES (500, 'a', '{}', '', 1, 66)"));
        ASSERT_TRUE(query.exec("DELETE FROM reading"));
    }
    QSqlDatabase::removeDatabase("earlier");
    Outbox outbox;
    ASSERT_EQ(outbox.open(dir.path(), Outbox::Mqtt, 1 << 20), "");
    const qint64 first = outbox.add("a", "{}", "");
    EXPECT_EQ(first, 501);
    outbox.done(Outbox::Mqtt, first);
    outbox.flush();
    ASSERT_EQ(outbox.waiting(), 0);
    const qint64 next = outbox.add("a", "{}", "");
    EXPECT_EQ(ids(outbox.waitingMqtt("a", first, 10)), QList<qint64>{next});
}

TEST_F(OutboxTest, PastItsBoundTheOldestGoAndAreCounted) {
    Outbox outbox;
    const QByteArray state(1000, 'x');
    ASSERT_EQ(outbox.open(dir.path(), Outbox::Mqtt, 20000), "");
    qint64 dropped = 0;
    QObject::connect(&outbox, &Outbox::droppedOldest, [&](const QString& name, qint64 count) {
        EXPECT_EQ(name, "a");
        dropped += count;
    });
    QList<qint64> added;
    for (int n = 0; n < 40; ++n) added << outbox.add("a", state, "");
    outbox.flush();
    EXPECT_LE(outbox.bytes(), 20000);
    EXPECT_EQ(outbox.dropped("a"), dropped);
    EXPECT_EQ(outbox.waiting() + dropped, 40);
    const QList<qint64> left = ids(outbox.waitingMqtt("a", 0, 100));
    EXPECT_EQ(left, added.mid(added.size() - left.size()));  // the newest stay
}

}  // namespace
