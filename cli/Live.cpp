#include "Live.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

#include "app/FormLogic.h"
#include "link/SerialComm.h"
#include "meas/LiveReadings.h"

namespace {

void printReadings(const FormLogic& form, bool json, bool first) {
    if (json) {
        QJsonObject readings;
        for (const LiveField& field : kLiveFields)
            readings.insert(QLatin1String(field.label),
                            form.control(QString::fromLatin1(field.label)).caption);
        std::printf("%s\n", QJsonDocument(readings).toJson(QJsonDocument::Compact).constData());
    } else {
        if (!first) std::printf("\n");
        for (const LiveField& field : kLiveFields)
            std::printf("%s\t%s\n", field.label,
                        qPrintable(form.control(QString::fromLatin1(field.label)).caption));
    }
    std::fflush(stdout);
}

}  // namespace

int live(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    const QString wiring = parser.value("wiring");
    if (wiring != "3L-1N" && wiring != "3L") {
        std::fprintf(stderr, "korvane-cli: live needs --wiring 3L-1N or --wiring 3L\n");
        return 2;
    }
    int count = 0;
    if (parser.isSet("count")) {
        bool ok = false;
        count = parser.value("count").toInt(&ok);
        if (!ok || count <= 0) {
            std::fprintf(stderr, "korvane-cli: --count takes a whole number above 0\n");
            return 2;
        }
    }
    const bool json = parser.isSet("json");

    SerialComm comm(PortList(parser.values("port")));
    Link link(comm);
    FormLogic form(link);
    form.FormCreate();

    // Each reply gives the instrument another timeout to send the next one.
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(timeoutSeconds * 1000);
    QObject::connect(&silence, &QTimer::timeout, &app, [&] {
        if (link.st.Connected)
            std::fprintf(stderr, "korvane-cli: no live readings for %d s\n", timeoutSeconds);
        else
            std::fprintf(stderr,
                         "korvane-cli: no instrument answered within %d s "
                         "(korvane-cli scan names the ports that could not be opened)\n",
                         timeoutSeconds);
        app.exit(1);
    });

    // The wiring is chosen once the instrument answered, so that live
    // requests only go to it.
    bool wiringChosen = false;
    link.textsChanged = [&] {
        if (!link.st.Connected || wiringChosen) return;
        wiringChosen = true;
        if (wiring == "3L")
            form.RadioButton2Click();
        else
            form.RadioButton1Click();
    };

    int shown = 0;
    form.controlsChanged = [&](const QStringList& names) {
        // Only a live reply writes the value captions.
        if (!names.contains(QLatin1String(kLiveFields[0].label))) return;
        if (count > 0 && shown >= count) return;
        printReadings(form, json, shown == 0);
        ++shown;
        silence.start();
        if (shown == count) app.exit(0);
    };

    driveLinkTimers(link, &app);
    silence.start();
    return app.exec();
}
