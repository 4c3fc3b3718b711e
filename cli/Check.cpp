// SPDX-License-Identifier: GPL-3.0-or-later
#include "Check.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <optional>

#include "Console.h"
#include "Session.h"
#include "export/ReadingsCsv.h"
#include "meas/Formatter.h"
#include "meas/WiringCheck.h"

namespace {

constexpr const char* kNoFault = "No wiring fault found.";

QJsonValue figure(const std::optional<double>& percent) {
    return percent ? QJsonValue(std::round(*percent * 100.0) / 100.0) : QJsonValue();
}

QJsonObject findingJson(const Finding& f) {
    QJsonArray phases;
    for (int p : f.phases) phases.append(p);
    return {{"kind", QLatin1String(findingKindName(f.kind))},
            {"phases", phases},
            {"conductor", f.conductor ? QJsonValue(*f.conductor) : QJsonValue()},
            {"reversed", f.reversed},
            {"angle", f.angle ? QJsonValue(std::round(*f.angle * 10.0) / 10.0) : QJsonValue()},
            {"text", f.text}};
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
                                     {"current_u2_percent", figure(result.currentU2)}};
            std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
        } else {
            std::printf("%s %s (%s)\n", qPrintable(whenKey),
                        qPrintable(when.toVariant().toString()), qPrintable(reply.wiringText()));
            if (result.findings.empty()) std::printf("  %s\n", kNoFault);
            for (const Finding& f : result.findings) std::printf("  - %s\n", qPrintable(f.text));
            std::printf("  voltage u2 %s (EN 50160: %.0f %%), u0 %s; current u2 %s\n",
                        qPrintable(percentText(result.voltageU2)), kVoltageU2LimitPercent,
                        qPrintable(percentText(result.voltageU0)),
                        qPrintable(percentText(result.currentU2)));
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    });
}

// RFC 4180 cells of one line, quotes undone.
QStringList cells(const QString& line) {
    QStringList out;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            out << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    out << cell;
    return out;
}

// "-230.15" as the exact decimal the log wrote; nothing for an empty or foreign cell.
std::optional<Decimal> decimal(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch()) return std::nullopt;
    const qsizetype point = text.indexOf(u'.');
    const auto scale = static_cast<std::uint8_t>(point < 0 ? 0 : text.size() - point - 1);
    QString digits = text;
    digits.remove(u'.');
    bool ok = false;
    const qint64 units = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return Decimal{units, scale};
}

std::optional<MeasFrame::PhaseSequenceCode> sequenceNamed(const QString& word) {
    for (const auto code : {MeasFrame::seqPositive, MeasFrame::seqInverse, MeasFrame::seqStatic})
        if (word == PhaseSequence(code)) return code;
    return std::nullopt;
}

// Every row of a live log ("time") or a records table ("record"), checked in its own wiring.
int checkLog(const QString& path, const WiringExpectation& expect, bool json) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Console::message(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return 2;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    const QStringList header = cells(lines.value(0));
    const QString whenKey = header.value(0);
    if ((whenKey != "time" && whenKey != "record") || header.value(1) != "wiring") {
        Console::message(QStringLiteral("%1 is neither a live log nor a records table of "
                                        "korvane (its first columns are not time or record, "
                                        "and wiring)")
                             .arg(path));
        return 2;
    }
    std::array<int, kLiveFieldCount> column;
    column.fill(-1);
    for (int r = 0; r < kLiveFieldCount; ++r)
        column[r] = static_cast<int>(header.indexOf(columnHeader(static_cast<Reading>(r))));
    int checked = 0;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        if (lines[n].isEmpty()) continue;
        const QStringList row = cells(lines[n]);
        NumericReply reply;
        const auto wiring = wiringNamed(row.value(1));
        if (!wiring) {
            Console::message(QStringLiteral("%1, line %2: no wiring named '%3'")
                                 .arg(path)
                                 .arg(n + 1)
                                 .arg(row.value(1)));
            return 1;
        }
        reply.wiring = *wiring;
        for (int r = 0; r < kLiveFieldCount; ++r) {
            if (column[r] < 0) continue;
            const QString cell = row.value(column[r]);
            if (r == rdVoltageSequence)
                reply.voltageSequence = sequenceNamed(cell);
            else if (r == rdCurrentSequence)
                reply.currentSequence = sequenceNamed(cell);
            else
                reply.value[r] = decimal(cell);
        }
        const QJsonValue when =
            whenKey == "record" ? QJsonValue(row.value(0).toInt()) : QJsonValue(row.value(0));
        if (!printCheck(whenKey, when, reply, expect, json)) {
            Console::message(Console::outputStopped(QStringLiteral("check")));
            return 1;
        }
        ++checked;
    }
    if (checked == 0) {
        Console::message(QStringLiteral("%1 has no readings to check").arg(path));
        return 1;
    }
    return 0;
}

}  // namespace

int check(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    WiringExpectation expect;
    if (parser.isSet("expect-pf")) {
        bool ok = false;
        const double pf = parser.value("expect-pf").toDouble(&ok);
        if (!ok || pf < 0.5 || pf > 1.0) {
            Console::message(QStringLiteral("--expect-pf takes a power factor from 0.5 to 1"));
            return 2;
        }
        expect.powerFactor = pf;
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
    Session session(app, parser.values("port"));
    return session.runLive(
        *wiring, *count, timeoutSeconds, [&](const LiveReading& reading, bool) -> QString {
            if (!printCheck(QStringLiteral("time"), ReadingsCsv::isoTime(reading.receivedAt),
                            reading.readings, expect, json))
                return Console::outputStopped(QStringLiteral("check"));
            return {};
        });
}
