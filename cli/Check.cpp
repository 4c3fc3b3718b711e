// SPDX-License-Identifier: GPL-3.0-or-later
#include "Check.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <optional>

#include "CommandRun.h"
#include "Console.h"
#include "export/ReadingsCsv.h"
#include "export/ReadingsCsvReader.h"
#include "meas/Formatter.h"
#include "meas/WiringCheck.h"

namespace {

constexpr const char* kNoFault = "No wiring fault found.";

QJsonValue figure(const std::optional<double>& percent) {
    return percent ? QJsonValue(std::round(*percent * 100.0) / 100.0) : QJsonValue();
}

QJsonValue angleJson(double deg) {
    return std::round(deg * 10.0) / 10.0;
}

QJsonObject findingJson(const Finding& f) {
    QJsonArray phases;
    for (int p : f.phases) phases.append(p);
    QJsonObject out{{"kind", QLatin1String(findingKindName(f.kind))},
                    {"phases", phases},
                    {"conductor", f.conductor ? QJsonValue(*f.conductor) : QJsonValue()},
                    {"reversed", f.reversed},
                    {"angle", f.angle ? angleJson(*f.angle) : QJsonValue()},
                    {"text", f.text}};
    // clamps_ambiguous: each placement that fits, the likely one first where evidence ranks it
    // (two clamps reading one current, `one_current`, or the expected power factor met in every
    // phase), also given apart as `likely` (null where none is likelier) and `alternatives`;
    // load_angle: what reads the same at another load; clamps_undecided: the loads the reading
    // fits.
    if (!f.candidates.empty()) {
        QJsonArray candidates;
        for (const ClampCandidate& c : f.candidates) {
            QJsonArray findings;
            for (const Finding& g : c.findings) findings.append(findingJson(g));
            candidates.append(
                QJsonObject{{"angle", angleJson(c.loadAngle)}, {"findings", findings}});
        }
        out.insert("candidates", candidates);
        if (f.kind == FindingKind::clampsAmbiguous) {
            QJsonArray oneCurrent;
            for (int p : f.oneCurrent) oneCurrent.append(p);
            out.insert("one_current", oneCurrent);
            out.insert("likely", f.ranked ? QJsonValue(candidates.first()) : QJsonValue());
            if (f.ranked) candidates.removeFirst();
            out.insert("alternatives", candidates);
        }
    }
    return out;
}

// Why a set's unbalance has no figure; null where it has one or lacks the readings for one.
QJsonValue reason(bool inverse) {
    return inverse ? QJsonValue(QLatin1String(kUnbalanceNotMeaningful)) : QJsonValue();
}

QString percentText(const std::optional<double>& percent) {
    return percent ? QStringLiteral("%1 %").arg(*percent, 0, 'f', 2) : QStringLiteral("-");
}

// One reading's findings: a JSON object on one line, or a heading and the findings in words.
// False when stdout is closed or its reader stopped reading.
bool printCheck(const QString& whenKey, const QJsonValue& when, const NumericReply& reply,
                const WiringExpectation& expect, bool json) {
    const WiringCheck result = checkWiring(reply, expect);
    return Console::withinWriteTimeout([&] {
        if (json) {
            QJsonArray findings;
            for (const Finding& f : result.findings) findings.append(findingJson(f));
            const QJsonObject object{{whenKey, when},
                                     {"wiring", reply.wiringText()},
                                     {"findings", findings},
                                     {"voltage_u2_percent", figure(result.voltageU2)},
                                     {"voltage_u0_percent", figure(result.voltageU0)},
                                     {"voltage_unbalance_reason", reason(result.voltageInverse)},
                                     {"current_u2_percent", figure(result.currentU2)},
                                     {"current_unbalance_reason", reason(result.currentInverse)}};
            std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
        } else {
            std::printf("%s %s (%s)\n", qPrintable(whenKey),
                        qPrintable(when.toVariant().toString()), qPrintable(reply.wiringText()));
            if (!result.faultFound()) std::printf("  %s\n", kNoFault);
            // A finding's list of placements stays indented under it.
            for (const Finding& f : result.findings)
                std::printf("  - %s\n", qPrintable(QString(f.text).replace(u'\n', "\n    ")));
            const QString voltage =
                result.voltageInverse
                    ? QStringLiteral("voltage unbalance %1").arg(kUnbalanceNotMeaningful)
                    : QStringLiteral("voltage u2 %1 (EN 50160: %2 %), u0 %3")
                          .arg(percentText(result.voltageU2))
                          .arg(kVoltageU2LimitPercent, 0, 'f', 0)
                          .arg(percentText(result.voltageU0));
            const QString current =
                result.currentInverse
                    ? QStringLiteral("current unbalance %1").arg(kUnbalanceNotMeaningful)
                    : QStringLiteral("current u2 %1").arg(percentText(result.currentU2));
            std::printf("  %s; %s\n", qPrintable(voltage), qPrintable(current));
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    });
}

// Every row of a live log ("time") or a records table ("record"), checked in its own wiring.
int checkLog(const QString& path, const WiringExpectation& expect, bool json) {
    const ReadingsCsv::ReadResult read =
        ReadingsCsv::readRows(path, [&](const ReadingsCsv::Row& row) {
            const QJsonValue when =
                row.whenKey == "record" ? QJsonValue(row.when.toInt()) : QJsonValue(row.when);
            return printCheck(row.whenKey, when, row.reply, expect, json);
        });
    if (read.skipped > 0)
        Console::message(QStringLiteral("skipped %1 line(s) that are no row of this file's "
                                        "columns, the first %2")
                             .arg(read.skipped)
                             .arg(read.firstSkipped));
    switch (read.status) {
        case ReadingsCsv::ReadResult::read:
            if (read.rows > 0) return 0;
            Console::message(QStringLiteral("%1 has no readings to check").arg(path));
            return 1;
        case ReadingsCsv::ReadResult::stopped:
            Console::message(Console::outputStopped(QStringLiteral("check")));
            return 1;
        case ReadingsCsv::ReadResult::unreadable:
        case ReadingsCsv::ReadResult::notReadings:
            Console::message(read.error);
            return 2;
    }
    return 1;
}

}  // namespace

int check(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    WiringExpectation expect;
    if (parser.isSet("expect-pf")) {
        const auto told = expectedPowerFactor(parser.value("expect-pf"));
        if (!told) {
            Console::message(QStringLiteral(
                "--expect-pf takes a power factor from 0.5 to 1, lagging unless it ends in "
                "\"lead\": 0.8, 0.8lag, 0.8lead or 1"));
            return 2;
        }
        expect = *told;
    }
    const bool json = parser.isSet("json");
    if (parser.isSet("log")) return checkLog(parser.value("log"), expect, json);

    const auto wiring = wiringNamed(parser.value("wiring"));
    if (!wiring) {
        Console::message(
            QStringLiteral("check needs --wiring 3L-1N or --wiring 3L, or --log FILE"));
        return 2;
    }
    const std::optional<int> count = countOption(parser);
    if (!count) return 2;
    CommandRun session(app, parser);
    return session.runLive(
        *wiring, *count, timeoutSeconds, [&](const LiveReading& reading, bool) -> QString {
            if (!printCheck(QStringLiteral("time"), ReadingsCsv::isoTime(reading.receivedAt),
                            reading.readings, expect, json))
                return Console::outputStopped(QStringLiteral("check"));
            return {};
        });
}
