// SPDX-License-Identifier: GPL-3.0-or-later
#include "Servers.h"

#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>
#include <csignal>

quint16 freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

namespace {

// Read off the kernel's socket table rather than by connecting: a probing connection makes a
// serial server such as ser2net open its device, and hold it for a moment after the probe.
bool listening(quint16 port) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // local_address, then st: 0A is LISTEN
        if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == "0A") return true;
    }
    return false;
}

}  // namespace

bool waitForPort(quint16 port, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (listening(port)) return true;
        QThread::msleep(20);
    }
    return listening(port);
}

ServerProcess::ServerProcess(QString program, QStringList args, quint16 port)
    : program_(std::move(program)), args_(std::move(args)), port_(port) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start(int ms) {
    process_.start(program_, args_);
    if (!process_.waitForStarted(5000)) return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Also takes in the process's end, which QProcess learns only in a wait.
        if (process_.waitForFinished(0) || process_.state() == QProcess::NotRunning) return false;
        if (waitForPort(port_, 200)) return true;
    }
    return false;
}

void ServerProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
    output_ += process_.readAll();
}

QByteArray ServerProcess::output() {
    output_ += process_.readAll();
    return output_;
}

Mosquitto::Mosquitto(const Options& options) : tls_(!options.certFile.isEmpty()) {
    const quint16 port = freePort();
    QFile conf(dir_.filePath("mosquitto.conf"));
    conf.open(QIODevice::WriteOnly);
    QByteArray text = "listener " + QByteArray::number(port) + " 127.0.0.1\n" +
                      "persistence false\nlog_dest stderr\n";
    // Started as root, mosquitto would become the user mosquitto, who cannot read our files.
    if (const passwd* user = ::getpwuid(::getuid()))
        text += "user " + QByteArray(user->pw_name) + "\n";
    if (tls_)
        text += "cafile " + options.caFile.toUtf8() + "\ncertfile " + options.certFile.toUtf8() +
                "\nkeyfile " + options.keyFile.toUtf8() + "\n";
    text += options.passwordFile.isEmpty()
                ? QByteArray("allow_anonymous true\n")
                : "allow_anonymous false\npassword_file " + options.passwordFile.toUtf8() + "\n";
    text += options.moreConfig;
    conf.write(text);
    conf.close();
    server_ = std::make_unique<ServerProcess>(QStringLiteral("/usr/sbin/mosquitto"),
                                              QStringList{"-c", conf.fileName()}, port);
}

QString Mosquitto::url() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "mqtts" : "mqtt").arg(port());
}

Influxd::Influxd(bool authenticate) {
    const quint16 http = freePort();
    const quint16 rpc = freePort();
    const QString root = dir_.path();
    QFile conf(dir_.filePath("influxdb.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("reporting-disabled = true\n"
                              "bind-address = \"127.0.0.1:%1\"\n"
                              "[meta]\n  dir = \"%3/meta\"\n"
                              "[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n"
                              "  query-log-enabled = false\n"
                              "[http]\n  bind-address = \"127.0.0.1:%2\"\n  log-enabled = false\n"
                              "  auth-enabled = %4\n"
                              "[monitor]\n  store-enabled = false\n"
                              "[continuous_queries]\n  enabled = false\n")
                   .arg(rpc)
                   .arg(http)
                   .arg(root)
                   .arg(authenticate ? "true" : "false")
                   .toUtf8());
    conf.close();
    server_ = std::make_unique<ServerProcess>(QStringLiteral("influxd"),
                                              QStringList{"run", "-config", conf.fileName()}, http);
}

QString Influxd::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
}

QByteArray Influxd::query(const QString& statement, const QString& db) const {
    QNetworkAccessManager network;
    QUrl url(Influxd::url() + "/query");
    QUrlQuery query;
    if (!db.isEmpty()) query.addQueryItem("db", db);
    query.addQueryItem("epoch", "ms");
    if (!user_.isEmpty()) {
        query.addQueryItem("u", user_);
        query.addQueryItem("p", password_);
    }
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // Percent-encoded whole: QUrlQuery would leave a '+', which the server reads as a space.
    QNetworkReply* reply = network.post(request, "q=" + QUrl::toPercentEncoding(statement));
    QElapsedTimer clock;
    clock.start();
    while (!reply->isFinished() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QByteArray answer = reply->error() == QNetworkReply::NoError ? reply->readAll() : "";
    reply->deleteLater();
    return answer;
}

Subscriber::Subscriber(quint16 port, const QString& topic) : port_(port), topic_(topic) {
    process_.start(QStringLiteral("mosquitto_sub"),
                   {"-h", "127.0.0.1", "-p", QString::number(port), "-q", "1", "-t", topic, "-t",
                    "korvane-test/probe", "-F", "%r %t %p"});
    process_.waitForStarted(5000);
}

Subscriber::~Subscriber() {
    process_.kill();
    process_.waitForFinished(3000);
}

bool Subscriber::ready(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        publish(port_, "korvane-test/probe", "probe");
        for (int i = 0; i < 10; ++i) {
            process_.waitForReadyRead(20);
            lines();
            if (lines_.removeIf([](const QString& line) {
                    return line.startsWith("0 korvane-test/probe");
                }) > 0)
                return true;
        }
    }
    return false;
}

QStringList Subscriber::lines() {
    partial_ += process_.readAllStandardOutput();
    const qsizetype end = partial_.lastIndexOf('\n');
    if (end >= 0) {
        for (const QByteArray& line : partial_.left(end).split('\n'))
            lines_ << QString::fromUtf8(line);
        partial_.remove(0, end + 1);
    }
    return lines_;
}

bool publish(quint16 port, const QString& topic, const QByteArray& payload, bool retain) {
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(port),     "-q", "1",
                     "-t", topic,       "-m", QString::fromUtf8(payload)};
    if (retain) args << "-r";
    QProcess process;
    process.start(QStringLiteral("mosquitto_pub"), args);
    return process.waitForFinished(5000) && process.exitCode() == 0;
}
