// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/Payloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "export/ReadingsCsv.h"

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

}  // namespace

QString Payload::topicPrefix(const QString& site, const QString& name) {
    return QStringLiteral("korvane/%1/%2").arg(site, name);
}

QByteArray Payload::stateJson(const QDateTime& time, const NumericReply& reply) {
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
        const QString text = reply.text(r);
        if (text.isEmpty())
            out += "null";
        else
            out += isWord(r) ? jsonString(text) : text.toLatin1();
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
                               const NumericReply& reply) {
    QByteArray out = "korvane,site=" + influxKey(site) + ",instrument=" + influxKey(name) +
                     ",wiring=" + influxKey(reply.wiringText()) + ' ';
    bool first = true;
    for (int i = 0; i < kLiveFieldCount; ++i) {
        const auto r = static_cast<Reading>(i);
        if (!measuredIn(r, reply.wiring)) continue;
        const QString text = reply.text(r);
        if (text.isEmpty()) continue;
        if (!first) out += ',';
        first = false;
        out += readingKey(r, reply.wiring);
        out += '=';
        // A number without an "i" is a float field; words are the instrument's own, no quotes.
        out += isWord(r) ? '"' + text.toLatin1() + '"' : text.toLatin1();
    }
    return out + ' ' + QByteArray::number(time.toMSecsSinceEpoch());
}

QList<RetainedMessage> Payload::discoveryConfigs(const QString& site, const QString& name,
                                                 int wiring) {
    const QString prefix = topicPrefix(site, name);
    const QString node = QStringLiteral("korvane_%1_%2").arg(site, name);
    const QJsonObject device{
        {"identifiers", QJsonArray{node}}, {"name", name},
        {"manufacturer", "Korvane"},       {"model", "Korvane Plus three-phase instrument"},
        {"suggested_area", site},
    };
    const QJsonArray availability{QJsonObject{{"topic", prefix + "/status"}},
                                  QJsonObject{{"topic", prefix + "/availability"}}};
    QList<RetainedMessage> configs;
    for (const Reading r : readingsMeasuredIn(wiring)) {
        const ReadingColumn& column = kReadingColumns[r];
        const QString key = QString::fromLatin1(readingKey(r, wiring));
        QJsonObject config{
            {"name", readingName(r, wiring)},
            {"unique_id", node + '_' + key},
            {"object_id", node + '_' + key},
            {"state_topic", prefix + "/state"},
            {"value_template", QStringLiteral("{{ value_json.%1 }}").arg(key)},
            {"availability", availability},
            {"availability_mode", "all"},
            {"device", device},
        };
        if (*column.unit) config.insert("unit_of_measurement", column.unit);
        if (*column.deviceClass) config.insert("device_class", column.deviceClass);
        if (!isWord(r)) config.insert("state_class", "measurement");
        configs.append({QStringLiteral("homeassistant/sensor/%1/%2/config").arg(node, key).toUtf8(),
                        QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return configs;
}
