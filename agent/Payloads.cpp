// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/Payloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "KorvaneVersion.h"
#include "export/ReadingsCsv.h"
#include "meas/Formatter.h"

namespace {

// A JSON string by hand: this runs for every reading, and a document per text costs more
// than the rest of the state object.
QByteArray jsonString(const QString& text) {
    QByteArray out(1, '"');
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00" + QByteArray::number(c, 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out + '"';
}

// A part of a node id: its separator '_' doubled, so that "_-" between parts is never read
// inside one.
QString escaped(const QString& part) {
    return QString(part).replace(u'_', QStringLiteral("__"));
}

// What Home Assistant takes as an entity id: lower case letters, digits and single '_'.
QString entitySlug(const QString& text) {
    QString slug;
    for (const QChar c : text.toLower()) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (plain)
            slug += c;
        else if (!slug.isEmpty() && !slug.endsWith(u'_'))
            slug += u'_';
    }
    while (slug.endsWith(u'_')) slug.chop(1);
    return slug;
}

// Home Assistant writes a degree as the sign; the files keep "deg" in their titles.
QString homeAssistantUnit(const char* unit) {
    return qstrcmp(unit, "deg") == 0 ? QStringLiteral("°") : QString::fromLatin1(unit);
}

bool hasCounter(const EnergyColumn& column, int wiring) {
    return measuredIn(column.from, wiring);
}

}  // namespace

QString Payload::nodeId(const QString& site, const QString& name) {
    return QStringLiteral("korvane_%1_-%2").arg(escaped(site), escaped(name));
}

QString Payload::topicPrefix(const QString& site, const QString& name) {
    return QStringLiteral("korvane/%1/%2").arg(site, name);
}

QByteArray Payload::stateJson(const QDateTime& time, const NumericReply& reply,
                              const EnergyTotals* energy) {
    QByteArray out;
    out.reserve(1200);
    out += "{\"time\":" + jsonString(ReadingsCsv::isoTime(time)) +
           ",\"wiring\":" + jsonString(reply.wiringText());
    for (int i = 0; i < kLiveFieldCount; ++i) {
        const auto r = static_cast<Reading>(i);
        if (!measuredIn(r, reply.wiring)) continue;
        out += ",\"";
        out += readingKey(r, reply.wiring);
        out += "\":";
        if (isWord(r)) {
            const QString word = reply.text(r);
            out += word.isEmpty() ? QByteArray("null") : jsonString(word);
        } else if (reply[r]) {
            reply[r]->appendTo(out);
        } else {
            out += "null";
        }
    }
    if (energy)
        for (const EnergyColumn& column : kEnergyColumns) {
            if (!hasCounter(column, reply.wiring)) continue;
            out += ",\"";
            out += column.key;
            out += "\":";
            out += Energy::text(energy->*column.total);
        }
    return out + '}';
}

QByteArray Payload::influxKey(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == ',' || c == '=' || c == ' ') out += '\\';
        out += c;
    }
    return out;
}

QByteArray Payload::influxLine(const QString& site, const QString& name, const QDateTime& time,
                               const NumericReply& reply, const EnergyTotals* energy) {
    QByteArray out = "korvane,site=" + influxKey(site) + ",instrument=" + influxKey(name) +
                     ",wiring=" + influxKey(reply.wiringText()) + ' ';
    bool first = true;
    for (int i = 0; i < kLiveFieldCount; ++i) {
        const auto r = static_cast<Reading>(i);
        if (!measuredIn(r, reply.wiring)) continue;
        const bool isText = isWord(r);
        const QString word = isText ? reply.text(r) : QString();
        if (isText ? word.isEmpty() : !reply[r]) continue;
        if (!first) out += ',';
        first = false;
        out += readingKey(r, reply.wiring);
        out += '=';
        // A number without an "i" is a float field; words are the instrument's own, no quotes.
        if (isText)
            out += '"' + word.toLatin1() + '"';
        else
            reply[r]->appendTo(out);
    }
    if (energy)
        for (const EnergyColumn& column : kEnergyColumns) {
            if (!hasCounter(column, reply.wiring)) continue;
            if (!first) out += ',';
            first = false;
            out += column.key;
            out += '=';
            out += Energy::text(energy->*column.total);
        }
    return out + ' ' + QByteArray::number(time.toMSecsSinceEpoch());
}

QList<RetainedMessage> Payload::discoveryConfigs(const QString& site, const QString& name,
                                                 int wiring) {
    const QString prefix = topicPrefix(site, name);
    const QString node = nodeId(site, name);
    const QJsonObject device{
        {"identifiers", QJsonArray{node}}, {"name", name},
        {"manufacturer", "Korvane"},       {"model", "Korvane Plus three-phase instrument"},
        {"suggested_area", site},
    };
    const QJsonObject origin{
        {"name", kOriginName},
        {"sw_version", QString::fromLatin1(kKorvaneVersion)},
        {"support_url", kSupportUrl},
    };
    const QJsonArray availability{QJsonObject{{"topic", prefix + "/status"}},
                                  QJsonObject{{"topic", prefix + "/availability"}}};
    const QString entityStem = entitySlug(QStringLiteral("korvane_%1_%2").arg(site, name));
    QList<RetainedMessage> configs;
    const auto add = [&](const QString& key, const QString& entityName, QJsonObject config) {
        config.insert("name", entityName);
        config.insert("unique_id", node + '_' + key);
        // Only a wish: Home Assistant numbers it on when another entity has it.
        config.insert("default_entity_id",
                      QStringLiteral("sensor.%1_%2").arg(entityStem, entitySlug(key)));
        config.insert("state_topic", prefix + "/state");
        config.insert("value_template", QStringLiteral("{{ value_json.%1 }}").arg(key));
        config.insert("availability", availability);
        config.insert("availability_mode", "all");
        config.insert("device", device);
        config.insert("origin", origin);
        configs.append({QStringLiteral("homeassistant/sensor/%1/%2/config").arg(node, key).toUtf8(),
                        QJsonDocument(config).toJson(QJsonDocument::Compact)});
    };
    for (const Reading r : readingsMeasuredIn(wiring)) {
        const ReadingColumn& column = kReadingColumns[r];
        QJsonObject config;
        if (isWord(r)) {
            QJsonArray options;
            for (const int code :
                 {MeasFrame::seqPositive, MeasFrame::seqInverse, MeasFrame::seqStatic})
                options.append(PhaseSequence(code));
            config.insert("device_class", "enum");
            config.insert("options", options);
        } else {
            if (*column.unit) config.insert("unit_of_measurement", homeAssistantUnit(column.unit));
            if (*column.deviceClass) config.insert("device_class", column.deviceClass);
            // An angle's mean is taken round the circle: 359.8 and 0.1 are close.
            config.insert("state_class",
                          qstrcmp(column.unit, "deg") == 0 ? "measurement_angle" : "measurement");
            config.insert("suggested_display_precision", column.decimals);
        }
        // Angles and sequences tell how the instrument is wired, not what the site uses.
        if (isWord(r) || qstrcmp(column.unit, "deg") == 0)
            config.insert("entity_category", "diagnostic");
        add(QString::fromLatin1(readingKey(r, wiring)), readingName(r, wiring), config);
    }
    for (const EnergyColumn& column : kEnergyColumns) {
        if (!hasCounter(column, wiring)) continue;
        add(QString::fromLatin1(column.key), QString::fromLatin1(column.name),
            QJsonObject{
                {"unit_of_measurement", column.unit},
                {"device_class", column.deviceClass},
                {"state_class", "total_increasing"},
                {"suggested_display_precision", column.decimals},
            });
    }
    return configs;
}

QList<RetainedMessage> Payload::retiredDiscoveryConfigs(const QString& site, const QString& name) {
    const QString node = QStringLiteral("korvane_%1_%2").arg(site, name);
    // A name beginning with '-' made an old id that reads as a node id of today's form.
    if (node.contains(QStringLiteral("_-"))) return {};
    QList<RetainedMessage> retired;
    QSet<QString> keys;
    for (const int wiring : {int(MeasFrame::wiring3L1N), int(MeasFrame::wiring3L)})
        for (const Reading r : readingsMeasuredIn(wiring)) {
            const QString key = QString::fromLatin1(readingKey(r, wiring));
            if (keys.contains(key)) continue;
            keys.insert(key);
            retired.append(
                {QStringLiteral("homeassistant/sensor/%1/%2/config").arg(node, key).toUtf8(), {}});
        }
    return retired;
}
