// SPDX-License-Identifier: GPL-3.0-or-later
// korvane: the Korvane Plus window.
//   korvane [--port PATH]... [--retry-after MS|auto] [--lang en|zh_CN]
//   korvane --version | --help

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <memory>

#include "AboutTexts.h"
#include "KorvaneVersion.h"
#include "TForm1.h"
#include "Translation.h"
#include "link/PortErrors.h"
#include "link/SerialComm.h"

int main(int argc, char* argv[]) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Korvane Plus: live readings and stored records of the three-phase instrument.");
    parser.addHelpOption();
    // Qt's own version option would print the window title, not the program.
    const QCommandLineOption version({"v", "version"}, "Displays version information.");
    parser.addOption(version);
    parser.addOption({"port",
                      "Serial device to try before the system's ports (repeatable), or a serial "
                      "server on the network: tcp://HOST:PORT or rfc2217://HOST:PORT.",
                      "path|url"});
    parser.addOption({"retry-after",
                      "Ask again for a stored record that got no reply after the line was quiet "
                      "this many milliseconds, 100 to 60000, or auto (the default): follow the "
                      "reply time measured on the line.",
                      "ms|auto", "auto"});
    parser.addOption(
        {"lang", "The window's language: en or zh_CN (default: the system's locale).", "language"});

    // --help and --version need no display, so they get an application without
    // the window system, which would abort without one. Qt's own options, and
    // --help-all that lists them, need the window's.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const bool answerOnly = parser.parse(arguments) && !parser.isSet("help-all") &&
                            (parser.isSet("help") || parser.isSet(version));
    const std::unique_ptr<QCoreApplication> app =
        answerOnly ? std::make_unique<QCoreApplication>(argc, argv)
                   : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kKorvaneVersion));
    // The desktop entry's id, so that Wayland shows the entry's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.korvane.KorvanePlus"));
    parser.process(*app);
    if (parser.isSet(version)) {
        std::printf("korvane %s\n", kKorvaneVersion);
        return 0;
    }
    if (const QString problem = givenPortsProblem(parser.values("port")); !problem.isEmpty()) {
        std::fprintf(stderr, "korvane: %s\n", qPrintable(problem));
        return 2;
    }

    const std::optional<int> retryAfter =
        RecordDownload::retryAfterOption(parser.value("retry-after"));
    if (parser.isSet("retry-after") && !retryAfter) {
        std::fprintf(stderr, "korvane: %s\n", RecordDownload::kRetryAfterRange);
        return 2;
    }

    if (const QString told = installTranslations(parser.value("lang")); !told.isEmpty())
        std::fprintf(stderr, "korvane: %s\n", qPrintable(told));

    SerialComm comm(PortList(parser.values("port")));
    InstrumentSession session(comm);
    session.download.setRetryAfter(*retryAfter);
    TForm1 form(session);
    form.offerPorts(comm);
    form.show();
    return QApplication::exec();
}
