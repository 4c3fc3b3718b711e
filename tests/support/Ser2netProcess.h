// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs ser2net (the Debian package) on 127.0.0.1 in front of a device, for the
// tests of instruments reached over the network: one raw TCP port and one
// RFC 2217 (telnet with COM-port control) port, both on free loopback ports.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Ser2netProcess {
  public:
    explicit Ser2netProcess(const QString& device);
    ~Ser2netProcess();

    // False with the reason in error() when ser2net did not start listening.
    bool start();
    // The server goes away, connections and all; start() brings it back on the same ports.
    void stop();
    QString error() const { return error_; }

    QString tcpUrl() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(tcpPort_); }
    QString rfc2217Url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfcPort_); }
    quint16 tcpPort() const { return tcpPort_; }

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QString device_;
    quint16 tcpPort_ = 0, rfcPort_ = 0;
    QString error_;
};
