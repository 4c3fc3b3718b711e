// SPDX-License-Identifier: GPL-3.0-or-later
// What the agent sends of a reading: every key of the one table, numbers as the instrument
// sent them, absent readings as null or left out, and InfluxDB's escaping.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>

#include "agent/Payloads.h"
#include "export/ReadingsCsv.h"

namespace {

NumericReply sampleReply() {
    NumericReply reply;
    reply.value[rdU1] = Decimal{23015, 2};   // 230.15
    reply.value[rdP2] = Decimal{-12300, 4};  // -1.2300: trailing zeros are the instrument's
    reply.value[rdPF1] = Decimal{50, 3};     // 0.050
    reply.value[rdFreq] = Decimal{5000, 2};
    reply.voltageSequence = MeasFrame::seqPositive;
    // Everything else absent, as "OL" on the panel.
    return reply;
}

const QDateTime kTime(QDate(2026, 12, 16), QTime(14, 3, 21, 250), QTimeZone(3600));

TEST(ReadingTable, KeysAreLowerCaseUniqueAndTheCsvHeaderIsUnchanged) {
    QSet<QString> keys;
    for (const ReadingColumn& column : kReadingColumns) {
        const QString key = QString::fromLatin1(column.key);
        EXPECT_EQ(key, key.toLower());
        EXPECT_FALSE(keys.contains(key)) << column.key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 41);
    EXPECT_EQ(columnHeader(rdU1), "U1 (V)");
    EXPECT_EQ(columnHeader(rdPF1), "PF1");
    EXPECT_EQ(columnHeader(rdPhasorI3), "I3 angle (deg)");
    EXPECT_EQ(QString::fromLatin1(kReadingColumns[rdPhasorI3].key), "i3_angle");
    EXPECT_EQ(QString::fromLatin1(kReadingColumns[rdQT].deviceClass), "reactive_power");
}

TEST(StateJson, EveryKeyWithTheInstrumentsDigitsAndNullForAbsent) {
    const QByteArray json = Payload::stateJson(kTime, sampleReply());
    // Local time with milliseconds and offset, as the live log writes it.
    EXPECT_TRUE(json.startsWith(R"({"time":")" + ReadingsCsv::isoTime(kTime).toUtf8() +
                                R"(","wiring":"3L-1N",)"))
        << json.constData();
    EXPECT_TRUE(json.contains(R"("u1":230.15,)"));
    EXPECT_TRUE(json.contains(R"("p2":-1.2300,)"));
    EXPECT_TRUE(json.contains(R"("pf1":0.050,)"));
    EXPECT_TRUE(json.contains(R"("i1":null,)"));
    EXPECT_TRUE(json.contains(R"("u_sequence":"Positive","i_sequence":null})"));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(object.size(), 2 + 41);
    for (const ReadingColumn& column : kReadingColumns) EXPECT_TRUE(object.contains(column.key));
}

TEST(InfluxLine, PresentReadingsOnlyTagsEscapedTimeInMs) {
    const QByteArray line = Payload::influxLine("plant 1", "a,b=c", kTime, sampleReply());
    EXPECT_EQ(line, QByteArray(R"(korvane,site=plant\ 1,instrument=a\,b\=c,wiring=3L-1N )"
                               R"(u1=230.15,p2=-1.2300,pf1=0.050,f=50.00,u_sequence="Positive" )") +
                        QByteArray::number(kTime.toMSecsSinceEpoch()));
}

TEST(Discovery, OneRetainedConfigPerReadingWithBothAvailabilityTopics) {
    const QList<RetainedMessage> configs =
        Payload::discoveryConfigs("s1", "m1", MeasFrame::wiring3L1N);
    ASSERT_EQ(configs.size(), 41);
    EXPECT_EQ(configs[0].topic, "homeassistant/sensor/korvane_s1_m1/u1/config");
    const QJsonObject u1 = QJsonDocument::fromJson(configs[0].payload).object();
    EXPECT_EQ(u1["unique_id"].toString(), "korvane_s1_m1_u1");
    EXPECT_EQ(u1["state_topic"].toString(), "korvane/s1/m1/state");
    EXPECT_EQ(u1["value_template"].toString(), "{{ value_json.u1 }}");
    EXPECT_EQ(u1["unit_of_measurement"].toString(), "V");
    EXPECT_EQ(u1["device_class"].toString(), "voltage");
    EXPECT_EQ(u1["state_class"].toString(), "measurement");
    EXPECT_EQ(u1["device"].toObject()["name"].toString(), "m1");
    EXPECT_EQ(u1["availability_mode"].toString(), "all");
    EXPECT_EQ(QJsonDocument(u1["availability"].toArray()).toJson(QJsonDocument::Compact),
              R"([{"topic":"korvane/s1/m1/status"},{"topic":"korvane/s1/m1/availability"}])");
    // A word has neither unit nor state class; an angle has no device class.
    const QJsonObject sequence =
        QJsonDocument::fromJson(configs[rdVoltageSequence].payload).object();
    EXPECT_FALSE(sequence.contains("state_class"));
    EXPECT_FALSE(sequence.contains("unit_of_measurement"));
    EXPECT_FALSE(
        QJsonDocument::fromJson(configs[rdAngleU1U2].payload).object().contains("device_class"));
}

}  // namespace
