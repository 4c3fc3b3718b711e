// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What korvane-agent polls and where it publishes: from a configuration file (INI, one
// [instrument NAME] section each, [mqtt], [influxdb], [agent]) or from the command line of
// one instrument. Both go through the same checks of each key, so a bad value reads the same
// wherever it was given.

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QUrl>

#include "protocol/MeasFrame.h"

struct InstrumentConfig {
    QString name;
    QString site;
    QString port;
    MeasFrame::WiringCode wiring = MeasFrame::wiring3L1N;
    int line = 0;  // of its section in the file, 0 from the command line
};

struct MqttConfig {
    QString host;  // empty: no MQTT
    int port = 1883;
    bool tls = false;
    QString caFile, certFile, keyFile;
    QString user, passwordFile;
    bool discovery = true;
    bool enabled() const { return !host.isEmpty(); }
};

struct InfluxConfig {
    QUrl url;                        // empty: no InfluxDB
    QString db;                      // 1.x
    QString user, passwordFile;      // 1.x with authentication
    QString org, bucket, tokenFile;  // 2.x
    bool enabled() const { return !url.isEmpty(); }
    bool v2() const { return !bucket.isEmpty(); }
};

struct AgentConfig {
    QList<InstrumentConfig> instruments;
    MqttConfig mqtt;
    InfluxConfig influx;
    QString stateDir;  // empty: $STATE_DIRECTORY or ~/.local/state/korvane
    qint64 maxOutboxBytes = 512LL * 1024 * 1024;
};

// A publisher that cannot reach its broker or database tries again after 1 s, each wait
// twice the one before, up to a minute.
constexpr qint64 kLongestRetryMs = 60000;

namespace AgentConfigFile {

constexpr const char* kDefaultPath = "/etc/korvane/agent.conf";

// Reads `path` into `config`; empty on success, else "FILE:LINE: key 'K': why".
QString read(const QString& path, AgentConfig& config);
// Takes one instrument and the publishers from the command line; empty on success.
QString fromCommandLine(const QCommandLineParser& parser, AgentConfig& config);
// The options fromCommandLine() reads.
QList<QCommandLineOption> options();
// What a whole configuration needs besides good keys: an instrument, somewhere to publish,
// every secret file readable by its owner only. Empty when it is complete.
QString checkComplete(const AgentConfig& config);
// The state directory: the one given, else $STATE_DIRECTORY, else ~/.local/state/korvane.
QString stateDir(const AgentConfig& config);

}  // namespace AgentConfigFile

// `url` as it may be shown: without a user or password in it.
QString withoutCredentials(const QString& url);

// The contents of a secret (password, token) in a file only its owner may read or write;
// empty with `error` set when the file cannot be read or others may read it.
QString readSecretFile(const QString& path, const QString& what, QString& error);
