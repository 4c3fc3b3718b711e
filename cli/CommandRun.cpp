// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandRun.h"

#include <QCommandLineParser>
#include <QTimer>
#include <limits>

#include "Console.h"
#include "session/SessionTexts.h"

CommandRun::CommandRun(QCoreApplication& app, const QCommandLineParser& parser)
    : PortInstrument(parser.values("port")), app_(app) {
    // Checked by main before any port is opened.
    download.setRetryAfter(RecordDownload::retryAfterOption(parser.value("retry-after"))
                               .value_or(RecordDownload::kAutoRetry));
    // Why ports could not be used, told if no instrument answers: a refused connection, a
    // peer cut off for flooding the line.
    QObject::connect(&instrument, &InstrumentSession::portChanged, &app_,
                     [this](int, const PortNote& note) {
                         const QString why = SessionText::portHint(note);
                         if (note.kind == PortNote::Kind::openError && !portErrors_.contains(why))
                             portErrors_ << why;
                     });
}

int CommandRun::run(int timeoutSeconds, std::function<QString()> stalled) {
    silence_ = new QTimer(&app_);
    silence_->setSingleShot(true);
    silence_->setInterval(timeoutSeconds * 1000);
    QObject::connect(silence_, &QTimer::timeout, &app_, [this, timeoutSeconds, stalled] {
        const QString why = instrument.state().Connected
                                ? stalled()
                                : QStringLiteral(
                                      "no instrument answered within %1 s (korvane-cli scan names "
                                      "the ports that could not be opened)")
                                      .arg(timeoutSeconds);
        Console::message(why);
        if (!instrument.state().Connected)
            for (const QString& error : portErrors_) Console::message(error);
        app_.exit(1);
    });
    silence_->start();
    return app_.exec();
}

int CommandRun::runLive(MeasFrame::WiringCode wiring, int count, int timeoutSeconds,
                        const std::function<QString(const LiveReading&, bool)>& take) {
    pollLive(wiring);
    // An unplugged instrument is looked for again; the replies count on.
    QObject::connect(&instrument, &InstrumentSession::healthChanged, &app_, &reportHealth);
    int taken = 0;
    int copiesAtLastReading = instrument.counts().copiesDropped;
    QObject::connect(&instrument, &InstrumentSession::liveReading, &app_,
                     [&](const LiveReading& reading) {
                         copiesAtLastReading = instrument.counts().copiesDropped;
                         if (count > 0 && taken >= count) return;
                         if (const QString stop = take(reading, taken == 0); !stop.isEmpty()) {
                             Console::message(stop);
                             finish(1);
                             return;
                         }
                         ++taken;
                         keepAlive();  // each reply gives the next one the whole timeout
                         if (taken == count) finish(0);
                     });
    return run(timeoutSeconds, [&, timeoutSeconds] {
        // The line was not silent: what came were copies of readings taken already.
        if (instrument.counts().copiesDropped > copiesAtLastReading)
            return QStringLiteral(
                       "every request answered, but only with copies (no new live reading for "
                       "%1 s)")
                .arg(timeoutSeconds);
        return QStringLiteral("no live readings for %1 s").arg(timeoutSeconds);
    });
}

void CommandRun::keepAlive() {
    if (silence_) silence_->start();
}

void reportHealth(LinkHealth was, LinkHealth now, const PortNote& note) {
    switch (now) {
        case LinkHealth::Lost:
            Console::message(SessionText::portHint(note) +
                             QStringLiteral("; looking for the instrument again"));
            break;
        case LinkHealth::Silent:
            Console::message(SessionText::portHint(note));
            break;
        case LinkHealth::Connected:
            if (was != LinkHealth::Searching)
                Console::message(QStringLiteral("the instrument answers again on %1")
                                     .arg(SessionText::portHint(note)));
            break;
        case LinkHealth::Searching:
            break;
    }
}

std::optional<int> countOption(const QCommandLineParser& parser) {
    if (!parser.isSet("count")) return 0;
    bool ok = false;
    const int count = parser.value("count").toInt(&ok);
    if (ok && count > 0) return count;
    Console::message(QStringLiteral("--count takes a whole number from 1 to %1")
                         .arg(std::numeric_limits<int>::max()));
    return std::nullopt;
}

std::optional<MeasFrame::WiringCode> wiringNamed(const QString& name) {
    return MeasFrame::wiringCode(name.toStdString());
}
