// SPDX-License-Identifier: GPL-3.0-or-later
#include "Live.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "CommandRun.h"
#include "Console.h"
#include "export/ReadingsCsv.h"
#include "meas/LiveReadings.h"

namespace {

// Each reading by its label's name, with the caption the window's panel shows for it.
// False when stdout is closed.
bool printReadings(const RecBuffer& reply, bool json, bool first) {
    const auto captions = liveCaptions(reply);
    return Console::withinWriteTimeout([&] {
        if (json) {
            QJsonObject readings;
            for (int i = 0; i < kLiveFieldCount; ++i)
                readings.insert(QLatin1String(kLiveFields[i].label), captions[i]);
            std::printf("%s\n", QJsonDocument(readings).toJson(QJsonDocument::Compact).constData());
        } else {
            if (!first) std::printf("\n");
            for (int i = 0; i < kLiveFieldCount; ++i)
                std::printf("%s\t%s\n", kLiveFields[i].label, qPrintable(captions[i]));
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    });
}

}  // namespace

int live(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    const auto wiring = wiringNamed(parser.value("wiring"));
    if (!wiring) {
        Console::message(QStringLiteral("live needs --wiring 3L-1N or --wiring 3L"));
        return 2;
    }
    const std::optional<int> count = countOption(parser);
    if (!count) return 2;
    const bool json = parser.isSet("json");
    // Opened before the instrument is looked for, so a bad name costs no wait.
    LiveCsvLog log;
    if (parser.isSet("append") && !parser.isSet("csv")) {
        Console::message(QStringLiteral("--append adds to the file of --csv; give --csv FILE"));
        return 2;
    }
    if (parser.isSet("repair") && !parser.isSet("append")) {
        Console::message(QStringLiteral("--repair mends the log of --append; give --append"));
        return 2;
    }
    if (parser.isSet("csv")) {
        const QString error =
            log.open(parser.value("csv"), parser.isSet("repair")   ? LiveCsvLog::Existing::Repair
                                          : parser.isSet("append") ? LiveCsvLog::Existing::Append
                                                                   : LiveCsvLog::Existing::Refuse);
        if (!error.isEmpty()) {
            Console::message(error);
            return 2;
        }
        if (!log.repaired().isEmpty()) Console::message(log.repaired());
    }

    CommandRun session(app, parser);
    return session.runLive(
        *wiring, *count, timeoutSeconds, [&](const LiveReading& reading, bool first) -> QString {
            if (log.isOpen()) {
                const QString error = log.write(reading.receivedAt, reading.readings);
                if (!error.isEmpty()) return error;
            }
            if (!printReadings(reading.frame, json, first))
                return Console::outputStopped(QStringLiteral("live"));
            return {};
        });
}
