// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/MqttPublisher.h"

#include <mosquitto.h>

#include <QElapsedTimer>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

#include "agent/AgentLog.h"

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kQos = 1;

QString reason(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// The system's CAs, hashed as OpenSSL looks them up; a test names its own directory.
QString systemCaDirectory() {
    const QString forTest = qEnvironmentVariable("KORVANE_AGENT_TEST_CA_DIR");
    return forTest.isEmpty() ? QStringLiteral("/etc/ssl/certs") : forTest;
}

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

}  // namespace

MqttPublisher::MqttPublisher(const MqttConfig& config, const QString& password,
                             const QString& topicPrefix, const QString& instrument, Outbox& outbox,
                             QObject* parent)
    : QObject(parent),
      config_(config),
      password_(password),
      prefix_(topicPrefix),
      instrument_(instrument),
      outbox_(outbox),
      stateTopic_((topicPrefix + QStringLiteral("/state")).toUtf8()),
      historyTopic_((topicPrefix + QStringLiteral("/history")).toUtf8()) {
    static Library library;
    // The library's upkeep (keepalive pings) needs a look every few seconds of the 30 s
    // keepalive, not every second for each instrument.
    miscTimer_.setInterval(5000);
    connect(&miscTimer_, &QTimer::timeout, this, &MqttPublisher::misc);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MqttPublisher::connectNow);
}

MqttPublisher::~MqttPublisher() {
    drop();
}

QString MqttPublisher::brokerName() const {
    return QStringLiteral("%1://%2:%3")
        .arg(config_.tls ? "mqtts" : "mqtt", config_.host)
        .arg(config_.port);
}

QByteArray MqttPublisher::clientId(const QString& host, const QString& topicPrefix) {
    // Neither a host name nor a site or name holds a '/'.
    return ("korvane/" + host + '/' + topicPrefix.section(u'/', 1)).toUtf8();
}

void MqttPublisher::start() {
    miscTimer_.start();
    connectNow();
}

void MqttPublisher::drop() {
    readNotifier_.reset();
    writeNotifier_.reset();
    if (mosq_) mosquitto_destroy(mosq_);
    mosq_ = nullptr;
}

void MqttPublisher::connectNow() {
    drop();
    down_ = false;
    lastError_.clear();
    // A new client each time: what the last one had not got acknowledged is sent again from
    // the outbox, not also by the library.
    mosq_ = mosquitto_new(clientId(QSysInfo::machineHostName(), prefix_).constData(), true, this);
    if (!mosq_) {
        lose(QStringLiteral("cannot make an MQTT client: %1").arg(std::strerror(errno)));
        return;
    }
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::onPublish);
    mosquitto_message_callback_set(mosq_, &MqttPublisher::onMessage);
    mosquitto_log_callback_set(mosq_, &MqttPublisher::onLog);
    mosquitto_max_inflight_messages_set(mosq_, kWindow + 16);
    const QByteArray status = (prefix_ + "/status").toUtf8();
    mosquitto_will_set(mosq_, status.constData(), 7, "offline", kQos, true);
    if (!config_.user.isEmpty())
        mosquitto_username_pw_set(mosq_, config_.user.toUtf8().constData(),
                                  password_.isEmpty() ? nullptr : password_.toUtf8().constData());
    if (config_.tls) {
        const QByteArray ca = config_.caFile.toLocal8Bit();
        const QByteArray cert = config_.certFile.toLocal8Bit();
        const QByteArray key = config_.keyFile.toLocal8Bit();
        // Without a ca-file, the system's CAs; the library needs them named as a directory.
        const QByteArray caDir = ca.isEmpty() ? systemCaDirectory().toLocal8Bit() : QByteArray();
        const int rc = mosquitto_tls_set(mosq_, ca.isEmpty() ? nullptr : ca.constData(),
                                         caDir.isEmpty() ? nullptr : caDir.constData(),
                                         cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            lose(QStringLiteral("TLS set-up failed (%1): check ca-file, cert-file and key-file")
                     .arg(reason(rc)));
            return;
        }
    }
    const int rc = mosquitto_connect_async(mosq_, config_.host.toUtf8().constData(), config_.port,
                                           kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        lose(reason(rc));
        return;
    }
    const int socket = mosquitto_socket(mosq_);
    readNotifier_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    writeNotifier_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &MqttPublisher::readable);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &MqttPublisher::writable);
    watchWrite();
}

void MqttPublisher::lose(const QString& why, bool refused) {
    // The first reason counts: a refused CONNACK also fails the read it came in.
    if (std::exchange(down_, true)) return;
    if (readNotifier_) readNotifier_->setEnabled(false);
    if (writeNotifier_) writeNotifier_->setEnabled(false);
    const bool was = connected_;
    connected_ = false;
    inFlight_.clear();
    lastSent_ = 0;
    caughtUp_ = false;
    live_.clear();
    if (stopping_) return;
    QString told = why;
    if (lastError_.contains(QLatin1String("certificate verify failed")))
        told = config_.caFile.isEmpty()
                   ? QStringLiteral(
                         "the broker's certificate is not signed by a CA this system "
                         "trusts; name its CA with ca-file")
                   : QStringLiteral("the broker's certificate is not signed by the CA in %1")
                         .arg(config_.caFile);
    else if (!lastError_.isEmpty() && why == reason(MOSQ_ERR_TLS))
        told = why + QStringLiteral(": ") + lastError_;
    const auto wait = static_cast<int>((refused ? refused_ : unreachable_).nextWaitMs());
    if (told != reportedLoss_ || was) {
        AgentLog::warning(QStringLiteral("MQTT %1 (%2): %3; readings wait in the outbox, next "
                                         "try in %4 s")
                              .arg(brokerName(), instrument_, told)
                              .arg(wait / 1000.0, 0, 'f', 1));
        reportedLoss_ = told;
    }
    retryTimer_.start(wait);
    if (was) emit connectedChanged(false);
}

void MqttPublisher::readable() {
    if (!mosq_) return;
    const int rc = mosquitto_loop_read(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
        lose(reason(rc));
        return;
    }
    pump();
    watchWrite();
}

void MqttPublisher::writable() {
    if (!mosq_) return;
    const int rc = mosquitto_loop_write(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
        lose(reason(rc));
        return;
    }
    watchWrite();
}

void MqttPublisher::misc() {
    if (!mosq_ || !readNotifier_ || !readNotifier_->isEnabled()) return;
    const int rc = mosquitto_loop_misc(mosq_);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
        lose(reason(rc));
        return;
    }
    watchWrite();
}

void MqttPublisher::watchWrite() {
    if (writeNotifier_ && readNotifier_ && readNotifier_->isEnabled())
        writeNotifier_->setEnabled(mosquitto_want_write(mosq_));
}

void MqttPublisher::onConnect(mosquitto*, void* self, int rc) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    if (rc != 0) {
        // 4: bad user name or password, 5: not authorised.
        const QString hint =
            rc == 4 || rc == 5 ? QStringLiteral("; check user and password-file") : QString();
        publisher->lose(QStringLiteral("the broker refused the connection (%1)%2")
                            .arg(QString::fromUtf8(mosquitto_connack_string(rc)), hint),
                        true);
        return;
    }
    publisher->connected_ = true;
    publisher->unreachable_.reset();
    publisher->refused_.reset();
    AgentLog::info(QStringLiteral("MQTT %1 (%2): connected")
                       .arg(publisher->brokerName(), publisher->instrument_));
    publisher->reportedLoss_.clear();
    publisher->publishRetained((publisher->prefix_ + "/status").toUtf8(), "online");
    publisher->setAvailable(publisher->available_);
    if (publisher->config_.discovery && !publisher->discovery_.isEmpty()) {
        mosquitto_subscribe(publisher->mosq_, nullptr, "homeassistant/status", kQos);
        for (const RetainedMessage& config : std::as_const(publisher->discovery_))
            publisher->publishRetained(config.topic, config.payload);
    }
    publisher->publishDetails();
    emit publisher->connectedChanged(true);
}

void MqttPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    if (!publisher->stopping_)
        publisher->lose(rc == 0 ? QStringLiteral("disconnected") : reason(MOSQ_ERR_CONN_LOST));
}

void MqttPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    const auto it = publisher->inFlight_.constFind(mid);
    if (it == publisher->inFlight_.cend()) return;  // a retained message
    if (it.value() > 0) publisher->outbox_.done(Outbox::Mqtt, it.value());
    publisher->inFlight_.erase(it);
}

void MqttPublisher::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    if (std::strcmp(message->topic, "homeassistant/status") == 0 && payload == "online")
        for (const RetainedMessage& config : std::as_const(publisher->discovery_))
            publisher->publishRetained(config.topic, config.payload);
}

void MqttPublisher::onLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR)
        static_cast<MqttPublisher*>(self)->lastError_ = QString::fromUtf8(text);
}

void MqttPublisher::publishRetained(const QByteArray& topic, const QByteArray& payload) {
    mosquitto_publish(mosq_, nullptr, topic.constData(), static_cast<int>(payload.size()),
                      payload.constData(), kQos, true);
}

void MqttPublisher::setAvailable(bool available) {
    available_ = available;
    if (connected_)
        publishRetained((prefix_ + "/availability").toUtf8(), available ? "online" : "offline");
    watchWrite();
}

void MqttPublisher::publishDetails() {
    if (!connected_) return;
    const QByteArray details = "{\"dropped\":" + QByteArray::number(outbox_.dropped(instrument_)) +
                               ",\"refused_frames\":" + QByteArray::number(refusedFrames_) + '}';
    publishRetained((prefix_ + "/status/details").toUtf8(), details);
    watchWrite();
}

void MqttPublisher::pump() {
    if (!connected_) return;
    const int room = kWindow - static_cast<int>(inFlight_.size());
    // Refilled in runs, not at every acknowledgement.
    if (room < kWindow / 4 && !inFlight_.isEmpty()) return;
    if (caughtUp_ || room <= 0) return;
    const QList<Outbox::Entry> entries = outbox_.waitingMqtt(instrument_, lastSent_, room);
    for (const Outbox::Entry& entry : entries) {
        // Sent live on this connection already.
        if (!live_.remove(entry.id) && !publishReading(historyTopic_, entry.id, entry.state))
            return;
        lastSent_ = entry.id;
    }
    caughtUp_ = entries.size() < room;
    if (caughtUp_) {
        // What was sent live and is acknowledged already was not read: it is behind us too.
        for (const qint64 id : std::as_const(live_)) lastSent_ = std::max(lastSent_, id);
        live_.clear();
    }
    watchWrite();
}

void MqttPublisher::offer(qint64 id, const QByteArray& state) {
    if (!connected_ || inFlight_.size() >= kWindow) return;
    if (!publishReading(stateTopic_, id, state)) return;
    if (caughtUp_)
        lastSent_ = id;
    else
        live_.insert(id);
    watchWrite();
}

void MqttPublisher::reread() {
    // What is in flight is read again and sent again when it is not acknowledged: its id
    // may name another reading now.
    for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) it.value() = 0;
    lastSent_ = 0;
    caughtUp_ = false;
    live_.clear();
    pump();
}

bool MqttPublisher::publishReading(const QByteArray& topic, qint64 id, const QByteArray& state) {
    int mid = 0;
    if (mosquitto_publish(mosq_, &mid, topic.constData(), static_cast<int>(state.size()),
                          state.constData(), kQos, false) != MOSQ_ERR_SUCCESS) {
        caughtUp_ = false;  // the outbox still has it
        return false;
    }
    inFlight_.insert(mid, id);
    return true;
}

void MqttPublisher::stop(int ms) {
    stopping_ = true;
    retryTimer_.stop();
    miscTimer_.stop();
    if (!mosq_ || !connected_) return;
    int mid = 0;
    const QByteArray status = (prefix_ + "/status").toUtf8();
    mosquitto_publish(mosq_, &mid, status.constData(), 7, "offline", kQos, true);
    inFlight_.insert(mid, 0);
    readNotifier_.reset();
    writeNotifier_.reset();
    QElapsedTimer clock;
    clock.start();
    // Until the broker has the "offline" (its PUBACK), the last will would say it anyway.
    while (inFlight_.contains(mid) && clock.elapsed() < ms)
        if (mosquitto_loop(mosq_, 50, 1) != MOSQ_ERR_SUCCESS) break;
    mosquitto_disconnect(mosq_);
    mosquitto_loop(mosq_, 50, 1);
    connected_ = false;
}
