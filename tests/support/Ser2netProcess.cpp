// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ser2netProcess.h"

#include <QFile>

#include "Servers.h"

Ser2netProcess::Ser2netProcess(const QString& device)
    : device_(device), tcpPort_(freePort()), rfcPort_(freePort()) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

Ser2netProcess::~Ser2netProcess() {
    stop();
}

bool Ser2netProcess::start() {
    // "local": a pseudo-terminal has no modem lines to wait for.
    const QString config = QStringLiteral(
                               "%YAML 1.1\n---\n"
                               "connection: &raw\n"
                               "  accepter: tcp,127.0.0.1,%1\n"
                               "  connector: serialdev,%3,9600n81,local\n"
                               "  options:\n    kickolduser: true\n"
                               "connection: &rfc\n"
                               "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                               "  connector: serialdev,%3,9600n81,local\n"
                               "  options:\n    kickolduser: true\n")
                               .arg(tcpPort_)
                               .arg(rfcPort_)
                               .arg(device_);
    QFile file(dir_.filePath("ser2net.yaml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        error_ = "cannot write the ser2net configuration";
        return false;
    }
    file.close();
    // -n: stays in the foreground, where the test can stop it; -u: no UUCP lock files.
    process_.start("ser2net", {"-n", "-u", "-c", file.fileName(), "-P", dir_.filePath("pid")});
    if (!process_.waitForStarted(5000)) {
        error_ = "ser2net did not start (is the ser2net package installed?)";
        return false;
    }
    if (!waitForPort(tcpPort_, 5000) || !waitForPort(rfcPort_, 5000)) {
        error_ = "ser2net did not listen: " + QString::fromLocal8Bit(process_.readAll());
        return false;
    }
    return true;
}

void Ser2netProcess::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}
