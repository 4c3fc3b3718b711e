// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>

SimProcess::SimProcess(const QStringList& args) {
    const QString program = qEnvironmentVariable("KORVANE_SIM");
    if (program.isEmpty()) return;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, args + QStringList{"--log", dir_.filePath("requests.log")});
    if (!process_.waitForStarted(3000)) return;
    while (!process_.canReadLine() && process_.waitForReadyRead(3000)) {
    }
    device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

SimProcess::~SimProcess() {
    kill();
}

void SimProcess::kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(3000);
}

void SimProcess::unplugAndReplug() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
}

QString SimProcess::log() const {
    QFile file(dir_.filePath("requests.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return done();
}

void ensureApplication() {
    static int argc = 1;
    static char name[] = "korvane-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

ProgramRun runProgram(const QString& program, const QStringList& args, int ms) {
    QProcess process;
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForFinished(ms)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
