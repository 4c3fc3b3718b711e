// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One instrument's MQTT connection (libmosquitto, driven from the Qt event loop through its
// socket): a retained status with "offline" as its last will, a retained availability, the
// discovery configs, and every reading from the outbox, QoS 1, oldest first. The state topic
// carries only readings taken while connected, as they are taken, so that it never goes back
// in time; what waited in the outbox (an outage, a restart, a reading not acknowledged) goes
// to the history topic. A reading leaves the outbox at its PUBACK. A broker that cannot be
// reached is tried again after 1 s, doubling up to 10 s; one that refuses the connection,
// doubling up to a minute. What was not acknowledged goes again, so the broker may see a
// reading twice, as QoS 1 allows, never none.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "agent/AgentConfig.h"
#include "agent/Outbox.h"
#include "agent/Payloads.h"
#include "link/RetryBackoff.h"

struct mosquitto;
struct mosquitto_message;

class MqttPublisher : public QObject {
    Q_OBJECT
  public:
    // `password` has been read from its file already.
    MqttPublisher(const MqttConfig& config, const QString& password, const QString& topicPrefix,
                  const QString& instrument, Outbox& outbox, QObject* parent = nullptr);
    ~MqttPublisher() override;

    // Retained once per connection and again when Home Assistant says it is online.
    void setDiscovery(QList<RetainedMessage> configs) { discovery_ = std::move(configs); }
    void start();
    // Says "offline" on status and disconnects, waiting up to `ms` for it to go out.
    void stop(int ms = 1000);

    void setAvailable(bool available);
    // Sends what waits in the outbox, as far as the window of unacknowledged ones allows.
    void pump();
    // A reading just taken: on the state topic at once while connected, else it waits in
    // the outbox for the history topic.
    void offer(qint64 id, const QByteArray& state);
    // The outbox changed under the ids this publisher holds: read it again from the start.
    void reread();
    // Publishes in status/details the outbox's count of dropped readings and the frames the
    // line gave that were refused.
    void publishDetails();
    void setRefusedFrames(qint64 count) {
        refusedFrames_ = count;
        publishDetails();
    }

    bool connected() const { return connected_; }
    // Why the broker cannot be reached, as last logged; empty while connected.
    const QString& problem() const { return reportedLoss_; }
    // First wait before a try again (tests shorten it).
    void setRetryMs(int ms) {
        unreachable_ = RetryBackoff(ms, kLongestUnreachableMs);
        refused_ = RetryBackoff(ms, kLongestRetryMs);
    }

    // The client id of `topicPrefix` ("korvane/SITE/NAME") on `host`: no other host, site or
    // name gives the same, so no two agents make the broker drop each other.
    static QByteArray clientId(const QString& host, const QString& topicPrefix);

    // Unacknowledged states at most; more wait in the outbox.
    static constexpr int kWindow = 1000;
    // A broker that is away is looked for at least this often: it may be back any moment.
    static constexpr qint64 kLongestUnreachableMs = 10000;

  signals:
    void connectedChanged(bool connected);

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    void connectNow();
    void lose(const QString& why, bool refused = false);
    void drop();
    void readable();
    void writable();
    void misc();
    void watchWrite();
    void publishRetained(const QByteArray& topic, const QByteArray& payload);
    bool publishReading(const QByteArray& topic, qint64 id, const QByteArray& state);
    QString brokerName() const;

    MqttConfig config_;
    QString password_;
    QString prefix_;
    QString instrument_;
    Outbox& outbox_;
    QList<RetainedMessage> discovery_;
    mosquitto* mosq_ = nullptr;
    std::unique_ptr<QSocketNotifier> readNotifier_, writeNotifier_;
    QTimer miscTimer_;
    QTimer retryTimer_;
    RetryBackoff unreachable_{RetryBackoff::kFirstMs, kLongestUnreachableMs};
    RetryBackoff refused_{RetryBackoff::kFirstMs, kLongestRetryMs};
    bool connected_ = false;
    bool available_ = false;
    bool stopping_ = false;
    bool down_ = false;            // this connection was lost, told and a try again planned
    QString lastError_;            // from libmosquitto's log: why TLS failed
    QString reportedLoss_;         // told once until the broker answers again
    QHash<int, qint64> inFlight_;  // message id -> outbox id
    QByteArray stateTopic_, historyTopic_;
    qint64 lastSent_ = 0;    // the newest outbox id read and published on this connection
    bool caughtUp_ = false;  // nothing in the outbox after lastSent_ but what is offered
    QSet<qint64> live_;
    qint64 refusedFrames_ = 0;  // offered on the state topic while the outbox was read behind them
};
