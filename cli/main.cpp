// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli: the program's logic without a window.
//   korvane-cli scan [--port PATH]... [--timeout SECONDS]
//   korvane-cli live --wiring 3L-1N|3L [--count N] [--json] [--csv FILE [--append [--repair]]]
//                    [--port PATH]... [--timeout SECONDS]
//   korvane-cli download [--csv FILE|-] [--table FILE|- [--resume]] [--xlsx FILE] [--port PATH]...
//                        [--timeout SECONDS]
//   korvane-cli export --wiring 3L-1N|3L [--xlsx FILE] [--port PATH]... [--timeout SECONDS]
//   korvane-cli check --wiring 3L-1N|3L [--count N] [--json] [--expect-pf PF[lag|lead]] [--port
//   PATH]... korvane-cli check --log FILE.csv [--json] [--expect-pf PF[lag|lead]] korvane-cli
//   report LOG.csv [LOG2.csv ...] [--pdf OUT.pdf] [--json OUT.json]
//                      [--intervals OUT.csv] [--nominal V] [--frequency 50|60] [--from T]
//                      [--to T] [--title TEXT]
//   korvane-cli --version
// Each command with an instrument also takes --retry-after MS|auto; a PATH of --port may be a
// tcp://HOST:PORT or rfc2217://HOST:PORT URL.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <map>

#include "Check.h"
#include "Console.h"
#include "KorvaneVersion.h"
#include "Live.h"
#include "Records.h"
#include "Report.h"
#include "export/NewFile.h"
#include "link/Link.h"
#include "link/PortErrors.h"
#include "link/SerialComm.h"
#include "session/InstrumentSession.h"
#include "session/SessionTexts.h"

namespace {

int scan(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    SerialComm comm(PortList(parser.values("port")));
    InstrumentSession session(comm);
    QStringList openErrors;
    QObject::connect(
        &session, &InstrumentSession::portChanged, &app, [&](int slot, const PortNote& note) {
            const QString hint = SessionText::portHint(note);
            if (note.kind == PortNote::Kind::openError && !openErrors.contains(hint))
                openErrors << hint;
            if (session.state().Connected) {
                // A found instrument that nobody can be told of is no result.
                if (!Console::print(
                        QStringLiteral("slot %1 (%2): %3").arg(slot).arg(comm.CommName, hint))) {
                    Console::message(Console::outputStopped(QStringLiteral("scan")));
                    app.exit(1);
                    return;
                }
                app.exit(0);
            }
        });
    driveLinkTimers(session.link, &app);
    QTimer::singleShot(timeoutSeconds * 1000, &app, [&] {
        Console::message(QStringLiteral("no instrument answered within %1 s").arg(timeoutSeconds));
        for (const QString& error : openErrors) Console::message(error);
        app.exit(1);
    });
    return app.exec();
}

// Longer than a day without a word from the instrument is no timeout any more.
constexpr int kMaxTimeoutSeconds = 86400;

}  // namespace

int main(int argc, char* argv[]) {
    if (isReportCommand(argc, argv)) {
        Console::installMessageHandler();
        std::signal(SIGPIPE, SIG_IGN);
        return report(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("korvane-cli");
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kKorvaneVersion));
    Console::installMessageHandler();
    // A closed pipe ends no download: its files are still written (Console.h).
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Korvane Plus without a window.\n\nCommands:\n"
        "  scan  find the instrument\n"
        "  live      print the live readings of every reply, one label per line\n"
        "  download  download every stored record into a CSV file and/or a workbook (one of\n"
        "            --csv, --table, --xlsx at least)\n"
        "  export    save the live readings into a new workbook\n"
        "  check     check the wiring and unbalance of live readings or of a log\n"
        "  report    the site report of live logs (korvane-cli report --help)");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("command", "scan, live, download, export, check or report");
    const QList<QCommandLineOption> options{
        {"port",
         "Serial device to try before the system's ports (repeatable); a name without a path is "
         "looked for in the current folder, then under /dev. An instrument behind a serial "
         "server on the network: tcp://HOST:PORT (raw mode) or rfc2217://HOST:PORT (telnet with "
         "COM-port control).",
         "path|url"},
        {"retry-after",
         "Ask again for a stored record that got no reply after the line was quiet this many "
         "milliseconds, 100 to 60000, or auto (the default): follow the reply time measured on "
         "the line, from 100 ms to the first byte up to 2000 ms.",
         "ms|auto", "auto"},
        {"timeout",
         "Give up after this many seconds without an instrument, or for live without a reply "
         "(default 30).",
         "seconds", "30"},
        {"wiring", "live, check: the wiring to choose, 3L-1N or 3L.", "wiring"},
        {"count", "live, check: stop after this many replies.", "n"},
        {"json",
         "live: one compact JSON object per reply, keyed by label. check: one per reading."},
        {"csv",
         "download: write the records grid to this new CSV file (- for standard output). live: "
         "log the readings of every reply as numbers to this new CSV file.",
         "file"},
        {"append",
         "live: with --csv, add rows to an existing live log (a regular file that ends with a "
         "complete row)."},
        {"repair",
         "live: with --append, first cut an incomplete last line off the log, as a full disk or "
         "a crash leaves it."},
        {"table",
         "download: write the records as numbers to this new CSV file (- for standard output).",
         "file"},
        {"resume",
         "download: continue the table of --table, which an interrupted download left: its last "
         "record is read again, and the records after it are added when it is still the same "
         "(otherwise all records go to a new table)."},
        {"xlsx",
         "download, export: write this new workbook (export without it: the next DataN.xlsx in "
         "the export folder).",
         "file"},
        {"log",
         "check: check every row of this live log or records table instead of the instrument.",
         "file"},
        {"expect-pf",
         "check: the load's expected power factor, 0.5 to 1, lagging unless it ends in "
         "\"lead\" (0.8, 0.8lag, 0.8lead, 1; default: the currents' own angles).",
         "pf"},
    };
    parser.addOptions(options);
    // File names are taken byte for byte, also those that are not UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << FileName::decode(argv[i]);
    // A mistyped option is a wrong command line, as a wrong command is.
    if (!parser.parse(arguments)) {
        Console::message(parser.errorText() + QStringLiteral(" (try --help)"));
        return 2;
    }
    // Asked for on purpose: a full disk or a closed standard output is no success.
    if (parser.isSet("version"))
        return Console::answer(QStringLiteral("korvane-cli %1\n").arg(kKorvaneVersion),
                               QStringLiteral("--version"));
    if (parser.isSet("help")) return Console::answer(parser.helpText(), QStringLiteral("--help"));
    parser.process(arguments);

    struct Command {
        int (*run)(QCoreApplication&, const QCommandLineParser&, int timeoutSeconds);
        QStringList options;  // beside --port, --timeout and --retry-after
    };
    const std::map<QString, Command> commands{
        {"scan", {scan, {}}},
        {"live", {live, {"wiring", "count", "json", "csv", "append", "repair"}}},
        {"download", {download, {"csv", "table", "xlsx", "resume"}}},
        {"export", {exportLive, {"wiring", "xlsx"}}},
        {"check", {check, {"wiring", "count", "json", "log", "expect-pf"}}}};
    const QString name = parser.positionalArguments().value(0);
    const auto found = commands.find(name);
    if (found == commands.end()) {
        if (name == QLatin1String("report")) {
            Console::message(
                QStringLiteral("report takes its own options: give it first "
                               "(korvane-cli report LOG.csv ... --pdf OUT.pdf)"));
            return 2;
        }
        Console::message(QStringLiteral("unknown command '%1' (try --help)").arg(name));
        return 2;
    }
    if (parser.positionalArguments().size() > 1) {
        Console::message(QStringLiteral("%1 takes no argument '%2' (try --help)")
                             .arg(name, parser.positionalArguments().at(1)));
        return 2;
    }
    for (const QCommandLineOption& option : options) {
        const QString optionName = option.names().front();
        if (!parser.isSet(option)) continue;
        if (optionName != "port" && optionName != "timeout" && optionName != "retry-after" &&
            !found->second.options.contains(optionName)) {
            Console::message(
                QStringLiteral("%1 does not take --%2 (try --help)").arg(name, optionName));
            return 2;
        }
        if (!option.valueName().isEmpty() && parser.values(option).contains(QString())) {
            Console::message(QStringLiteral("--%1 needs a value").arg(optionName));
            return 2;
        }
    }
    // NaN and infinities compare false with every bound: no number option takes them
    // (--expect-pf refuses them with its own range).
    for (const char* number : {"timeout", "retry-after", "count"}) {
        const QString value = parser.value(number).toLower();
        if (value.contains(QLatin1String("nan")) || value.contains(QLatin1String("inf"))) {
            Console::message(QStringLiteral("--%1 takes a finite number, not '%2'")
                                 .arg(QLatin1String(number), parser.value(number)));
            return 2;
        }
    }
    bool ok = false;
    const int timeoutSeconds = parser.value("timeout").toInt(&ok);
    if (!ok || timeoutSeconds <= 0 || timeoutSeconds > kMaxTimeoutSeconds) {
        Console::message(QStringLiteral("--timeout takes a whole number of seconds from 1 to %1")
                             .arg(kMaxTimeoutSeconds));
        return 2;
    }
    if (!RecordDownload::retryAfterOption(parser.value("retry-after"))) {
        Console::message(QString::fromLatin1(RecordDownload::kRetryAfterRange));
        return 2;
    }
    if (const QString problem = givenPortsProblem(parser.values("port")); !problem.isEmpty()) {
        Console::message(problem);
        return 2;
    }
    // A reader that stopped reading holds no command longer than it may wait.
    Console::setWriteTimeout(timeoutSeconds);
    return found->second.run(app, parser, timeoutSeconds);
}
