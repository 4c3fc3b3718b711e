// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs korvane-sim (found through KORVANE_SIM) for an end-to-end test.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimProcess {
  public:
    // Starts the simulator with `args` plus a request log; device() is empty on failure.
    explicit SimProcess(const QStringList& args);
    ~SimProcess();

    QString device() const { return device_; }
    QString log() const;  // the simulator's request log so far
    void kill();          // the instrument is pulled out
    // The device vanishes and comes back a second later behind the same --link.
    void unplugAndReplug();

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QString device_;
};

// What a program run to its end printed.
struct ProgramRun {
    int exitCode = -1;  // -1: it did not finish in time and was killed
    QString out, err;
};
ProgramRun runProgram(const QString& program, const QStringList& args, int ms = 15000);

// Makes the QCoreApplication that event-driven tests need, once.
void ensureApplication();

// Runs the event loop until `done` returns true or `ms` have passed; returns done().
bool waitUntil(const std::function<bool()>& done, int ms);
