// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Real servers for tests and benchmarks, each bound to 127.0.0.1 on a free port with its
// files in a temporary folder: a process started and waited for until it listens on its port.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A TCP port on 127.0.0.1 that nothing listens on now.
quint16 freePort();
// True once something listens on TCP `port`, false after `ms`.
bool waitForPort(quint16 port, int ms);

class ServerProcess {
  public:
    ServerProcess(QString program, QStringList args, quint16 port);
    ~ServerProcess();

    // Starts the program and waits until its port accepts; false (see output()) if not.
    bool start(int ms = 15000);
    // SIGTERM, then SIGKILL if it does not end.
    void stop();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }
    quint16 port() const { return port_; }
    QByteArray output();

  private:
    QString program_;
    QStringList args_;
    quint16 port_;
    QProcess process_;
    QByteArray output_;
};

// mosquitto with a generated configuration; TLS when given a certificate and key, users
// and passwords when given a password file (mosquitto_passwd).
class Mosquitto {
  public:
    struct Options {
        QString caFile, certFile, keyFile;
        QString passwordFile;
        QByteArray moreConfig;  // lines added to the generated configuration
    };
    explicit Mosquitto(const Options& options = {});
    ServerProcess& server() { return *server_; }
    quint16 port() const { return server_->port(); }
    QString url() const;

  private:
    QTemporaryDir dir_;
    bool tls_ = false;
    std::unique_ptr<ServerProcess> server_;
};

// InfluxDB 1.x (influxd) with its data, WAL and meta folders in a temporary folder; with
// `authenticate`, HTTP asks for a user (the first one is made through query() without).
class Influxd {
  public:
    explicit Influxd(bool authenticate = false);
    ServerProcess& server() { return *server_; }
    QString url() const;
    // Runs an InfluxQL statement through /query; the JSON answer, empty on failure.
    QByteArray query(const QString& statement, const QString& db = {}) const;
    // The user and password query() gives from now on.
    void login(const QString& user, const QString& password) {
        user_ = user;
        password_ = password;
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ServerProcess> server_;
    QString user_, password_;
};

// A mosquitto_sub on `topic`: every message as "RETAIN TOPIC PAYLOAD" (RETAIN 0 or 1). It
// connects again by itself when the broker comes back.
class Subscriber {
  public:
    Subscriber(quint16 port, const QString& topic);
    ~Subscriber();
    // Waits until messages on the topic come through (a probe is published and seen). It
    // runs no events meanwhile, so a client in the test's own event loop cannot get ahead.
    bool ready(int ms = 5000);
    // The lines so far (the event loop must run).
    QStringList lines();

  private:
    QProcess process_;
    quint16 port_;
    QString topic_;
    QStringList lines_;
    QByteArray partial_;
};

// Publishes one message with mosquitto_pub; true once it went.
bool publish(quint16 port, const QString& topic, const QByteArray& payload, bool retain = false);
