// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One run of a korvane-cli command: the instrument on the ports of --port, the
// event loop, and the timeout that ends the run when nothing moves.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <optional>

#include "session/PortInstrument.h"

class CommandRun : public PortInstrument {
  public:
    // On the ports of --port, with the download's retry interval of --retry-after.
    CommandRun(QCoreApplication& app, const QCommandLineParser& parser);

    // Runs the event loop until a command calls finish() or nothing moved for
    // `timeoutSeconds`; restart the clock with keepAlive(). `stalled` says why.
    int run(int timeoutSeconds, std::function<QString()> stalled);
    // Polls `wiring` once the instrument answered and hands every live reading to `take`
    // (`first` for the first) until `count` came (0: until the timeout); tells on stderr
    // when the instrument is lost or silent. `take` returns why the command must stop with
    // exit status 1, empty to go on.
    int runLive(MeasFrame::WiringCode wiring, int count, int timeoutSeconds,
                const std::function<QString(const LiveReading& reading, bool first)>& take);
    void keepAlive();
    void finish(int exitCode) { app_.exit(exitCode); }

    QCoreApplication& app_;

  private:
    QTimer* silence_ = nullptr;
    QStringList portErrors_;
};

// Tells on stderr when the instrument is lost, silent, or answers again.
void reportHealth(LinkHealth was, LinkHealth now, const PortNote& note);

// The number of --count, 0 when it is not given; nullopt, told on stderr, when it is no
// whole number from 1 up.
std::optional<int> countOption(const QCommandLineParser& parser);

// The wiring named "3L-1N" or "3L", as the radio buttons say it.
std::optional<MeasFrame::WiringCode> wiringNamed(const QString& name);
