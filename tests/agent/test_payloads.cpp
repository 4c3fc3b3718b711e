// SPDX-License-Identifier: GPL-3.0-or-later
// What the agent sends of a reading: every key of the one table, numbers as the instrument
// sent them, absent readings as null or left out, and InfluxDB's escaping.

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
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
    ASSERT_EQ(configs.size(), 41 + 3);
    EXPECT_EQ(configs[0].topic, "homeassistant/sensor/korvane_s1_-m1/u1/config");
    const QJsonObject u1 = QJsonDocument::fromJson(configs[0].payload).object();
    EXPECT_EQ(u1["unique_id"].toString(), "korvane_s1_-m1_u1");
    EXPECT_EQ(u1["default_entity_id"].toString(), "sensor.korvane_s1_m1_u1");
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

// A reply with every reading the wiring measures, so that every config's value has a key
// to read in the state.
NumericReply fullReply(std::uint8_t wiring) {
    NumericReply reply;
    reply.wiring = wiring;
    for (int i = 0; i < kLiveFieldCount; ++i) reply.value[i] = Decimal{1234, 1};
    reply.voltageSequence = MeasFrame::seqPositive;
    reply.currentSequence = MeasFrame::seqInverse;
    return reply;
}

// The units Home Assistant accepts for a device class we use (the first is ours), and the
// state classes it allows with it.
struct ClassRule {
    QStringList units;
    QStringList stateClasses;
};
const QHash<QString, ClassRule> kClassRules{
    {"voltage", {{"V", "mV", "kV"}, {"measurement"}}},
    {"current", {{"A", "mA"}, {"measurement"}}},
    {"power", {{"kW", "W", "MW"}, {"measurement"}}},
    {"reactive_power", {{"kvar", "var"}, {"measurement"}}},
    {"apparent_power", {{"kVA", "VA"}, {"measurement"}}},
    {"power_factor", {{"", "%"}, {"measurement"}}},
    {"frequency", {{"Hz", "kHz"}, {"measurement"}}},
    {"energy", {{"kWh", "Wh", "MWh"}, {"total", "total_increasing"}}},
    {"reactive_energy", {{"kvarh", "varh"}, {"total", "total_increasing"}}},
};

// Every config of both wirings against what Home Assistant's MQTT sensor schema asks: the
// keys it needs, a unit its device class accepts, an enum with its options and neither unit
// nor state class, angles and sequences as diagnostics, a precision for every number, a
// default entity id it takes as an entity id, and a value the state object of that wiring
// carries.
TEST(Discovery, EveryConfigOfBothWiringsFitsHomeAssistantsSchema) {
    static const QRegularExpression entityId(
        QRegularExpression::anchoredPattern("sensor\\.[a-z0-9]+(_[a-z0-9]+)*"));
    static const QRegularExpression nodeId(QRegularExpression::anchoredPattern("[A-Za-z0-9_-]+"));
    static const QRegularExpression valueKey(
        QRegularExpression::anchoredPattern("\\{\\{ value_json\\.([a-z0-9_]+) \\}\\}"));
    const EnergyTotals energy{1, 2, 3};
    for (const std::uint8_t wiring : {MeasFrame::wiring3L1N, MeasFrame::wiring3L}) {
        SCOPED_TRACE(MeasFrame::wiringName(wiring));
        const QJsonObject state =
            QJsonDocument::fromJson(Payload::stateJson(kTime, fullReply(wiring), &energy)).object();
        const QList<RetainedMessage> configs =
            Payload::discoveryConfigs("plant_1", "main-in", wiring);
        // One per reading the wiring measures and three counters: PT and QT are in both.
        EXPECT_EQ(configs.size(), static_cast<qsizetype>(readingsMeasuredIn(wiring).size()) + 3);
        QSet<QString> uniqueIds, entityIds, keys;
        for (const RetainedMessage& message : configs) {
            SCOPED_TRACE(message.topic.toStdString());
            const QJsonObject config = QJsonDocument::fromJson(message.payload).object();
            const QStringList topic = QString::fromUtf8(message.topic).split(u'/');
            ASSERT_EQ(topic.size(), 5);
            EXPECT_EQ(topic[0], "homeassistant");
            EXPECT_EQ(topic[1], "sensor");
            EXPECT_TRUE(nodeId.match(topic[2]).hasMatch());
            EXPECT_EQ(topic[4], "config");

            for (const char* key : {"name", "unique_id", "default_entity_id", "state_topic",
                                    "value_template", "device", "origin"})
                EXPECT_TRUE(config.contains(key)) << key;
            EXPECT_FALSE(config.contains("object_id"));
            EXPECT_TRUE(entityId.match(config["default_entity_id"].toString()).hasMatch())
                << config["default_entity_id"].toString().toStdString();
            uniqueIds.insert(config["unique_id"].toString());
            entityIds.insert(config["default_entity_id"].toString());
            EXPECT_EQ(config["state_topic"].toString(), "korvane/plant_1/main-in/state");
            EXPECT_FALSE(config["device"].toObject()["identifiers"].toArray().isEmpty());
            const QJsonObject origin = config["origin"].toObject();
            EXPECT_EQ(origin["name"].toString(), "Korvane Plus");
            EXPECT_FALSE(origin["sw_version"].toString().isEmpty());
            EXPECT_EQ(origin["support_url"].toString(), "https://korvane.org/korvane-plus/");

            const QString key = valueKey.match(config["value_template"].toString()).captured(1);
            ASSERT_TRUE(state.contains(key)) << key.toStdString();
            EXPECT_EQ(topic[3], key);
            keys.insert(key);

            const QString deviceClass = config["device_class"].toString();
            const QString unit = config["unit_of_measurement"].toString();
            if (deviceClass == "enum") {
                EXPECT_FALSE(config.contains("unit_of_measurement"));
                EXPECT_FALSE(config.contains("state_class"));
                EXPECT_FALSE(config.contains("suggested_display_precision"));
                QStringList options;
                for (const QJsonValue option : config["options"].toArray())
                    options << option.toString();
                EXPECT_EQ(options, (QStringList{"Positive", "Inverse", "Static"}));
                EXPECT_TRUE(options.contains(state[key].toString()));
                EXPECT_EQ(config["entity_category"].toString(), "diagnostic");
                continue;
            }
            EXPECT_TRUE(state[key].isDouble()) << key.toStdString();
            EXPECT_TRUE(config["suggested_display_precision"].isDouble());
            EXPECT_GE(config["suggested_display_precision"].toInt(-1), 0);
            if (deviceClass.isEmpty()) {
                // Only the angles have no class: in degrees, among the diagnostics, averaged
                // round the circle.
                EXPECT_EQ(unit, QStringLiteral("°"));
                EXPECT_EQ(config["entity_category"].toString(), "diagnostic");
                EXPECT_EQ(config["state_class"].toString(), "measurement_angle");
                continue;
            }
            ASSERT_TRUE(kClassRules.contains(deviceClass)) << deviceClass.toStdString();
            const ClassRule& rule = kClassRules[deviceClass];
            EXPECT_TRUE(rule.units.contains(unit)) << unit.toStdString();
            EXPECT_TRUE(rule.stateClasses.contains(config["state_class"].toString()));
            EXPECT_FALSE(config.contains("entity_category"));
        }
        EXPECT_EQ(uniqueIds.size(), configs.size());
        EXPECT_EQ(entityIds.size(), configs.size());
        for (const char* counter : {"energy_import", "energy_export", "reactive_energy"})
            EXPECT_TRUE(keys.contains(counter)) << counter;
    }
}

// The decimals Home Assistant shows are those the instrument sends; the counters carry
// their own.
TEST(Discovery, PrecisionAndUnitsComeFromTheTables) {
    const QList<RetainedMessage> configs =
        Payload::discoveryConfigs("s", "m", MeasFrame::wiring3L1N);
    const auto config = [&](const QString& key) {
        for (const RetainedMessage& message : configs)
            if (message.topic.endsWith('/' + key.toUtf8() + "/config"))
                return QJsonDocument::fromJson(message.payload).object();
        return QJsonObject();
    };
    const struct {
        const char* key;
        int decimals;
        const char* unit;
    } cases[] = {
        {"u1", 2, "V"},
        {"i3", 3, "A"},
        {"p1", 4, "kW"},
        {"pft", 3, ""},
        {"f", 2, "Hz"},
        {"u1i1", 1, "°"},
        {"i2_angle", 1, "°"},
        {"energy_import", 3, "kWh"},
        {"reactive_energy", 3, "kvarh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QJsonObject object = config(c.key);
        EXPECT_EQ(object["suggested_display_precision"].toInt(-1), c.decimals);
        EXPECT_EQ(object["unit_of_measurement"].toString(), QString::fromUtf8(c.unit));
    }
    EXPECT_EQ(config("reactive_energy")["device_class"].toString(), "reactive_energy");
    EXPECT_EQ(config("energy_export")["state_class"].toString(), "total_increasing");
    // The CSV keeps its title.
    EXPECT_EQ(columnHeader(rdAngleU1I1), "U1I1 (deg)");
}

// Node ids and unique ids tell every (site, name) pair apart, wherever a '_' or '-' falls:
// all pairs of short names made of the troublesome letters.
TEST(Discovery, NodeIdsOfDifferentPairsNeverMeet) {
    QStringList names;
    const QString letters = QStringLiteral("a_-");
    for (const QChar a : letters) {
        names << QString(a);
        for (const QChar b : letters) {
            names << QString(a) + b;
            for (const QChar c : letters) names << QString(a) + b + c;
        }
    }
    QHash<QString, QString> seen;
    for (const QString& site : names)
        for (const QString& name : names) {
            const QString id = Payload::nodeId(site, name);
            const QString pair = site + u'/' + name;
            ASSERT_FALSE(seen.contains(id)) << id.toStdString() << " for " << pair.toStdString()
                                            << " and " << seen[id].toStdString();
            seen.insert(id, pair);
        }
    EXPECT_EQ(Payload::nodeId("a_b", "c"), "korvane_a__b_-c");
    EXPECT_EQ(Payload::nodeId("a", "b_c"), "korvane_a_-b__c");

    // The configs an earlier release left under korvane_SITE_NAME are taken away, never one
    // that is some instrument's node id now.
    for (const QString& site : names)
        for (const QString& name : names)
            for (const RetainedMessage& message : Payload::retiredDiscoveryConfigs(site, name)) {
                EXPECT_TRUE(message.payload.isEmpty());
                ASSERT_FALSE(seen.contains(QString::fromUtf8(message.topic).section(u'/', 2, 2)))
                    << message.topic.toStdString();
            }
    const QList<RetainedMessage> retired = Payload::retiredDiscoveryConfigs("s1", "m1");
    EXPECT_EQ(retired.size(), 41 + 14);  // the four-wire keys and three-wire's own
    EXPECT_EQ(retired.first().topic, "homeassistant/sensor/korvane_s1_m1/u1/config");
}

// The counters follow the readings in the state and the line when the agent has them; a
// three-wire instrument has them too.
TEST(Energy, CountersGoOutInTheStateAndTheLine) {
    const EnergyTotals energy{12.345678, 0, 0.5};
    NumericReply reply = sampleReply();
    const QByteArray json = Payload::stateJson(kTime, reply, &energy);
    EXPECT_TRUE(json.endsWith(
        R"("i_sequence":null,"energy_import":12.3457,"energy_export":0.0000,"reactive_energy":0.5000})"))
        << json.constData();
    const QByteArray line = Payload::influxLine("s", "m", kTime, reply, &energy);
    EXPECT_TRUE(line.contains(
        R"(u_sequence="Positive",energy_import=12.3457,energy_export=0.0000,reactive_energy=0.5000 )"))
        << line.constData();
    reply.wiring = MeasFrame::wiring3L;
    EXPECT_TRUE(Payload::stateJson(kTime, reply, &energy).contains(R"("energy_export":0.0000)"));
    EXPECT_FALSE(Payload::stateJson(kTime, reply).contains("energy"));
}

}  // namespace
