// korvane: the Korvane Plus window.
//   korvane [--port PATH]...

#include <QApplication>
#include <QCommandLineParser>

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
    parser.process(app);

    SerialComm comm(PortList(parser.values("port")));
    Link link(comm);
    TForm1 form(link);
    form.show();
    return app.exec();
}
