// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the agent sends of a live reading: the MQTT state object, the InfluxDB line and the
// Home Assistant discovery configs, each read from the one table of readings. Numbers go out
// exactly as the instrument sent them, never through a float.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "meas/NumericReadings.h"

struct RetainedMessage {
    QByteArray topic;
    QByteArray payload;
};

namespace Payload {

// "korvane/SITE/NAME"
QString topicPrefix(const QString& site, const QString& name);
// Each of the three reads the reply's wiring from the readings table: the readings that
// wiring measures under its keys ("u1" ... "i_sequence"; three-wire "uab", "ucb", "ia",
// "ic", ...), nothing for what it does not measure.

// {"time": "...", "wiring": "3L-1N", "u1": 230.15, ..., "i_sequence": "Positive"}; a reading
// the instrument sent as OL is null.
QByteArray stateJson(const QDateTime& time, const NumericReply& reply);
// korvane,site=S,instrument=N,wiring=3L-1N u1=230.15,... <ms since the epoch>
QByteArray influxLine(const QString& site, const QString& name, const QDateTime& time,
                      const NumericReply& reply);
// A tag key or value, or a field key, with commas, equal signs and spaces escaped.
QByteArray influxKey(const QString& text);
// A retained config per reading `wiring` measures, under
// homeassistant/sensor/korvane_SITE_NAME/KEY/config, named as the table names it there.
QList<RetainedMessage> discoveryConfigs(const QString& site, const QString& name, int wiring);

}  // namespace Payload
