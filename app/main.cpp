// SPDX-License-Identifier: GPL-3.0-or-later
// korvane: the Korvane Plus window.
//   korvane [--port PATH]... [--screenshot-dir DIR]
//   korvane --version

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "AboutTexts.h"
#include "KorvaneVersion.h"
#include "Screenshots.h"
#include "TForm1.h"
#include "link/PortErrors.h"
#include "link/SerialComm.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(kKorvaneVersion));
    // The desktop entry's id, so that Wayland shows the entry's icon and name.
    QApplication::setDesktopFileName(QStringLiteral("org.korvane.KorvanePlus"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Korvane Plus: live readings and stored records of the three-phase instrument.");
    parser.addHelpOption();
    // Qt's own version option would print the window title, not the program.
    const QCommandLineOption version({"v", "version"}, "Displays version information.");
    parser.addOption(version);
    parser.addOption(
        {"port", "Serial device to try before the system's ports (repeatable).", "path"});
    parser.addOption({"screenshot-dir",
                      "Wait for live readings, save a picture of each view to dir and quit.",
                      "dir"});
    parser.process(app);
    if (parser.isSet(version)) {
        std::printf("korvane %s\n", kKorvaneVersion);
        return 0;
    }
    if (const QString problem = givenPortsProblem(parser.values("port")); !problem.isEmpty()) {
        std::fprintf(stderr, "korvane: %s\n", qPrintable(problem));
        return 2;
    }

    SerialComm comm(PortList(parser.values("port")));
    InstrumentSession session(comm);
    TForm1 form(session);
    form.show();
    if (parser.isSet("screenshot-dir"))
        return takeScreenshots(form, session.link, parser.value("screenshot-dir"));
    return app.exec();
}
