// korvane: the Korvane Plus window.
//   korvane [--port PATH]... [--screenshot-dir DIR]

#include <QApplication>
#include <QCommandLineParser>

#include "Screenshots.h"
#include "TForm1.h"
#include "link/SerialComm.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Korvane Plus: live readings and stored records of the three-phase instrument.");
    parser.addHelpOption();
    parser.addOption(
        {"port", "Serial device to try before the system's ports (repeatable).", "path"});
    parser.addOption({"screenshot-dir",
                      "Wait for live readings, save a picture of each view to dir and quit.",
                      "dir"});
    parser.process(app);

    SerialComm comm(PortList(parser.values("port")));
    Link link(comm);
    TForm1 form(link);
    form.show();
    if (parser.isSet("screenshot-dir"))
        return takeScreenshots(form, link, parser.value("screenshot-dir"));
    return app.exec();
}
