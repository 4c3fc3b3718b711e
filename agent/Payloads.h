// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the agent sends of a live reading: the MQTT state object, the InfluxDB line and the
// Home Assistant discovery configs, each read from the one table of readings. Numbers go out
// exactly as the instrument sent them, never through a float.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "agent/Energy.h"
#include "meas/NumericReadings.h"

struct RetainedMessage {
    QByteArray topic;
    QByteArray payload;
};

namespace Payload {

// "korvane/SITE/NAME"
QString topicPrefix(const QString& site, const QString& name);
// The Home Assistant node id of an instrument, also the stem of its unique_ids: "korvane_",
// the site, "_-", the name, each with its '_' doubled, so that no two (site, name) pairs give
// the same id ("a_b" + "c" is korvane_a__b_-c, "a" + "b_c" korvane_a_-b__c).
QString nodeId(const QString& site, const QString& name);
// Each of the three reads the reply's wiring from the readings table: the readings that
// wiring measures under its keys ("u1" ... "i_sequence"; three-wire "uab", "ucb", "ia",
// "ic", ...), nothing for what it does not measure.

// {"time": "...", "wiring": "3L-1N", "u1": 230.15, ..., "i_sequence": "Positive"}; a reading
// the instrument sent as OL is null. With `energy`, its counters follow ("energy_import":
// 12.3456, ...).
QByteArray stateJson(const QDateTime& time, const NumericReply& reply,
                     const EnergyTotals* energy = nullptr);
// korvane,site=S,instrument=N,wiring=3L-1N u1=230.15,...[,energy_import=12.3456,...]
// <ms since the epoch>
QByteArray influxLine(const QString& site, const QString& name, const QDateTime& time,
                      const NumericReply& reply, const EnergyTotals* energy = nullptr);
// A tag key or value, or a field key, with commas, equal signs and spaces escaped.
QByteArray influxKey(const QString& text);
// A retained config per reading `wiring` measures and per energy counter it has, under
// homeassistant/sensor/NODE/KEY/config, named as the tables name it there. Angles and
// sequences are diagnostics; a sequence is an enum of the words the state carries.
QList<RetainedMessage> discoveryConfigs(const QString& site, const QString& name, int wiring);
// Empty retained messages that take away the configs an earlier release of the agent left
// under korvane_SITE_NAME, so that Home Assistant drops those entities and their successors
// can take their entity ids. None when that old id might be another instrument's node id now.
QList<RetainedMessage> retiredDiscoveryConfigs(const QString& site, const QString& name);
// What the configs say of this program in "origin".
inline constexpr const char* kOriginName = "Korvane Plus";
inline constexpr const char* kSupportUrl = "https://korvane.org/korvane-plus/";

}  // namespace Payload
