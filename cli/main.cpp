// korvane-cli: the program's logic without a window.
//   korvane-cli scan [--port PATH]... [--timeout SECONDS]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "link/Link.h"
#include "link/SerialComm.h"

namespace {

void addPortOption(QCommandLineParser& parser) {
    parser.addOption(
        {"port", "Serial device to try before the system's ports (repeatable).", "path"});
}

int scan(QCoreApplication& app, const QCommandLineParser& parser) {
    bool ok = false;
    const int timeoutSeconds = parser.value("timeout").toInt(&ok);
    if (!ok || timeoutSeconds <= 0) {
        std::fprintf(stderr, "korvane-cli: --timeout takes a whole number of seconds\n");
        return 2;
    }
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
        "Korvane Plus without a window.\n\nCommands:\n  scan  find the instrument");
    parser.addHelpOption();
    parser.addPositionalArgument("command", "scan");
    addPortOption(parser);
    parser.addOption(
        {"timeout", "scan: give up after this many seconds (default 30).", "seconds", "30"});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    if (command == "scan") return scan(app, parser);
    std::fprintf(stderr, "korvane-cli: unknown command '%s' (try --help)\n", qPrintable(command));
    return 2;
}
