// korvane-cli: the program's logic without a window.
//   korvane-cli scan [--port PATH]... [--timeout SECONDS]
//   korvane-cli live --wiring 3L-1N|3L [--count N] [--json] [--port PATH]... [--timeout SECONDS]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "Live.h"
#include "link/Link.h"
#include "link/SerialComm.h"

namespace {

void addPortOption(QCommandLineParser& parser) {
    parser.addOption(
        {"port", "Serial device to try before the system's ports (repeatable).", "path"});
}

int scan(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    SerialComm comm(PortList(parser.values("port")));
    Link link(comm);
    QStringList openErrors;
    link.textsChanged = [&] {
        if (!link.PortHint.isEmpty() && !link.Comm1.OpenError().isEmpty() &&
            !openErrors.contains(link.PortHint))
            openErrors << link.PortHint;
        if (link.st.Connected) {
            const int slot = PortList::slotFromCommName(comm.CommName);
            std::printf("slot %d (%s): %s\n", slot, qPrintable(comm.CommName),
                        qPrintable(link.PortHint));
            std::fflush(stdout);
            app.exit(0);
        }
    };
    driveLinkTimers(link, &app);
    QTimer::singleShot(timeoutSeconds * 1000, &app, [&] {
        std::fprintf(stderr, "korvane-cli: no instrument answered within %d s\n", timeoutSeconds);
        for (const QString& error : openErrors)
            std::fprintf(stderr, "korvane-cli: %s\n", qPrintable(error));
        app.exit(1);
    });
    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("korvane-cli");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Korvane Plus without a window.\n\nCommands:\n"
        "  scan  find the instrument\n"
        "  live  print the live readings of every reply, one label per line");
    parser.addHelpOption();
    parser.addPositionalArgument("command", "scan or live");
    addPortOption(parser);
    parser.addOption({"timeout",
                      "Give up after this many seconds without an instrument, or for live "
                      "without a reply (default 30).",
                      "seconds", "30"});
    parser.addOption({"wiring", "live: the wiring to choose, 3L-1N or 3L.", "wiring"});
    parser.addOption({"count", "live: stop after this many replies.", "n"});
    parser.addOption({"json", "live: one compact JSON object per reply, keyed by label."});
    parser.process(app);

    const QString command = parser.positionalArguments().value(0);
    if (command != "scan" && command != "live") {
        std::fprintf(stderr, "korvane-cli: unknown command '%s' (try --help)\n",
                     qPrintable(command));
        return 2;
    }
    bool ok = false;
    const int timeoutSeconds = parser.value("timeout").toInt(&ok);
    if (!ok || timeoutSeconds <= 0) {
        std::fprintf(stderr, "korvane-cli: --timeout takes a whole number of seconds\n");
        return 2;
    }
    return command == "scan" ? scan(app, parser, timeoutSeconds)
                             : live(app, parser, timeoutSeconds);
}
