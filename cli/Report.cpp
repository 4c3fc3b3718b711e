// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDateTime>
#include <QTimeZone>
#include <cstring>

#include "Console.h"
#include "KorvaneVersion.h"
#include "OutputFiles.h"
#include "export/NewFile.h"
#include "report/ReportFiles.h"
#include "report/ReportPdf.h"

namespace {

struct TimeBound {
    std::int64_t ms = 0;
    bool logClock = false;  // no offset given: the log's own clock time
};

// "2026-12-16T14:00", with or without seconds and a UTC offset, or a date alone for its
// midnight. Without an offset it is the time the log's rows show, whatever this computer's
// time zone.
std::optional<TimeBound> timeOption(const QString& text) {
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) at = QDateTime(date, QTime(0, 0));
    }
    if (!at.isValid()) return std::nullopt;
    if (at.timeSpec() != Qt::LocalTime) return TimeBound{at.toMSecsSinceEpoch(), false};
    return TimeBound{QDateTime(at.date(), at.time(), QTimeZone::utc()).toMSecsSinceEpoch(), true};
}

// Writes a new file, or standard output for "-"; false, told, when it did not get there.
bool writeOutput(const QString& path, const QByteArray& bytes) {
    if (path == QLatin1String("-")) {
        if (Console::writeOut(bytes)) return true;
        Console::message(Console::outputStopped(QStringLiteral("report")));
        return false;
    }
    const SavedFile saved =
        writeNewFile(path, [&](QFileDevice& out) { return out.write(bytes) == bytes.size(); });
    if (!saved.error.isEmpty()) Console::message(saved.error);
    return landedAsAsked(path, saved.path);
}

}  // namespace

bool isReportCommand(int argc, char* argv[]) {
    return argc > 1 && std::strcmp(argv[1], "report") == 0;
}

int report(int argc, char* argv[]) {
    // Nothing is shown: the charts are drawn into the PDF only, also without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("korvane-cli");
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kKorvaneVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "korvane-cli report: an indicative EN 50160 assessment of live logs, with loads, "
        "energy and the wiring check, as a PDF; several logs of one site are joined in time "
        "order. Needs at least one of --pdf, --json, --intervals.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("report", "the command");
    parser.addPositionalArgument("logs", "live logs (CSV) of korvane-cli live --csv or the window",
                                 "LOG.csv [LOG2.csv ...]");
    parser.addOptions({
        {"pdf", "Write the report to this new PDF file.", "file"},
        {"json", "Write the report's numbers to this new JSON file (- for standard output).",
         "file"},
        {"intervals",
         "Write the 10-minute values, each with its wiring, to this new CSV file (- for standard "
         "output).",
         "file"},
        {"nominal",
         "Nominal voltage in V (default 230 for 3L-1N, phase to neutral; 400 for 3L, line to "
         "line).",
         "volts"},
        {"frequency", "Nominal frequency, 50 or 60 Hz (default 50).", "hz", "50"},
        {"from",
         "Start of the period, ISO 8601 (without an offset: the time as the log's rows show "
         "it).",
         "time"},
        {"to", "End of the period (not included), ISO 8601.", "time"},
        {"wiring",
         "Report only the rows of this wiring, 3L-1N or 3L (default: a section per wiring the "
         "logs hold).",
         "wiring"},
        {"title", "Title of the report (default: the first log's name).", "text"},
        {"site", "The site's name or address, for the cover.", "text"},
        {"instrument", "The instrument (model, serial number), for the cover.", "text"},
        {"operator", "Who measured, for the cover.", "text"},
    });
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << FileName::decode(argv[i]);
    if (!parser.parse(arguments)) {
        Console::message(parser.errorText() + QStringLiteral(" (try report --help)"));
        return 2;
    }
    if (parser.isSet("version"))
        return Console::answer(QStringLiteral("korvane-cli %1\n").arg(kKorvaneVersion),
                               QStringLiteral("--version"));
    if (parser.isSet("help")) return Console::answer(parser.helpText(), QStringLiteral("--help"));
    parser.process(arguments);
    for (const char* name : {"pdf", "json", "intervals", "nominal", "from", "to", "wiring", "title",
                             "site", "instrument", "operator"})
        if (parser.isSet(name) && parser.values(name).contains(QString())) {
            Console::message(QStringLiteral("--%1 needs a value").arg(QLatin1String(name)));
            return 2;
        }

    const QStringList logs = parser.positionalArguments().mid(1);
    if (logs.isEmpty()) {
        Console::message(QStringLiteral("report needs at least one live log (try report --help)"));
        return 2;
    }
    const QString pdf = parser.value("pdf"), json = parser.value("json"),
                  intervals = parser.value("intervals");
    if (pdf.isEmpty() && json.isEmpty() && intervals.isEmpty()) {
        Console::message(QStringLiteral(
            "report needs --pdf FILE, --json FILE or --intervals FILE (- for standard output)"));
        return 2;
    }
    if ((json == QLatin1String("-")) + (intervals == QLatin1String("-")) +
            (pdf == QLatin1String("-")) >
        1) {
        Console::message(
            QStringLiteral("only one of --pdf, --json and --intervals can go to standard "
                           "output"));
        return 2;
    }
    Report::ReportOptions options;
    if (parser.isSet("nominal")) {
        options.nominalVoltage = Report::nominalVoltageOption(parser.value("nominal"));
        if (!options.nominalVoltage) {
            Console::message(QStringLiteral("--nominal takes a voltage from %1 to %2 V")
                                 .arg(Report::kNominalVoltageMin)
                                 .arg(Report::kNominalVoltageMax));
            return 2;
        }
    }
    const auto hz = Report::nominalFrequencyOption(parser.value("frequency"));
    if (!hz) {
        Console::message(QStringLiteral("--frequency takes 50 or 60"));
        return 2;
    }
    options.nominalFrequency = *hz;
    for (const char* name : {"from", "to"}) {
        if (!parser.isSet(name)) continue;
        const auto at = timeOption(parser.value(name));
        if (!at) {
            Console::message(QStringLiteral("--%1 takes a time such as 2026-12-16T14:00 or "
                                            "2026-12-16T14:00+01:00")
                                 .arg(QLatin1String(name)));
            return 2;
        }
        const bool from = std::strcmp(name, "from") == 0;
        (from ? options.fromUtcMs : options.toUtcMs) = at->ms;
        (from ? options.fromLogClock : options.toLogClock) = at->logClock;
    }
    if (options.fromUtcMs && options.toUtcMs && options.fromLogClock == options.toLogClock &&
        *options.fromUtcMs >= *options.toUtcMs) {
        Console::message(QStringLiteral("--from must be before --to"));
        return 2;
    }
    if (parser.isSet("wiring")) {
        const QString wiring = parser.value("wiring");
        for (const auto code : {MeasFrame::wiring3L1N, MeasFrame::wiring3L})
            if (wiring == QLatin1String(MeasFrame::wiringName(code))) options.wiring = code;
        if (!options.wiring) {
            Console::message(QStringLiteral("--wiring takes 3L-1N or 3L"));
            return 2;
        }
    }
    options.title = parser.value("title");
    options.site = parser.value("site");
    options.instrument = parser.value("instrument");
    options.operatorName = parser.value("operator");
    for (const QString& path : {pdf, json, intervals})
        if (path != QLatin1String("-") && refuseTarget(path)) return 2;

    const Report::ReportResult result = Report::makeReport(logs, options);
    for (const QString& note : result.notes) Console::message(note);
    if (!result.report) {
        Console::message(result.error);
        return result.unreadable || result.badPeriod ? 2 : 1;
    }
    const Report::SiteReport& site = *result.report;
    int status = 0;
    if (!json.isEmpty() && !writeOutput(json, Report::toJson(site))) status = 1;
    if (!intervals.isEmpty() && !writeOutput(intervals, Report::intervalsCsv(site))) status = 1;
    if (pdf == QLatin1String("-")) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!Report::renderPdf(site, buffer)) {
            Console::message(QStringLiteral("the PDF could not be made"));
            status = 1;
        } else if (!writeOutput(pdf, buffer.data())) {
            status = 1;
        }
    } else if (!pdf.isEmpty()) {
        const SavedFile saved = Report::writePdf(site, pdf);
        if (!saved.error.isEmpty()) Console::message(saved.error);
        if (!landedAsAsked(pdf, saved.path)) status = 1;
    }
    return status;
}
