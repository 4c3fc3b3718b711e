#include "Live.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <limits>

#include "Console.h"
#include "Session.h"
#include "export/ReadingsCsv.h"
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
    const auto wiring = wiringNamed(parser.value("wiring"));
    if (!wiring) {
        Console::message(QStringLiteral("live needs --wiring 3L-1N or --wiring 3L"));
        return 2;
    }
    int count = 0;
    if (parser.isSet("count")) {
        bool ok = false;
        count = parser.value("count").toInt(&ok);
        if (!ok || count <= 0) {
            Console::message(QStringLiteral("--count takes a whole number from 1 to %1")
                                 .arg(std::numeric_limits<int>::max()));
            return 2;
        }
    }
    const bool json = parser.isSet("json");
    // Opened before the instrument is looked for, so a bad name costs no wait.
    LiveCsvLog log;
    if (parser.isSet("append") && !parser.isSet("csv")) {
        std::fprintf(stderr, "korvane-cli: --append adds to the file of --csv; give --csv FILE\n");
        return 2;
    }
    if (parser.isSet("csv")) {
        const QString error = log.open(parser.value("csv"), parser.isSet("append"));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "korvane-cli: %s\n", qPrintable(error));
            return 2;
        }
    }

    Session session(app, parser.values("port"));
    // Chosen once the instrument answered, so that live requests only go to it.
    session.whenConnected([&] { chooseWiring(session.form, *wiring); });
    // An unplugged instrument is looked for again; the replies count on.
    session.healthChanged = [&](LinkHealth was) { reportHealth(session.link, was); };
    int shown = 0;
    session.form.controlsChanged = [&](const QStringList& names) {
        if (!isLiveReply(names, session.link.st) || (count > 0 && shown >= count)) return;
        if (log.isOpen()) {
            const QString error =
                log.write(QDateTime::currentDateTime(), decodeReply(session.link.st.RecData));
            if (!error.isEmpty()) {
                std::fprintf(stderr, "korvane-cli: %s\n", qPrintable(error));
                session.finish(1);
                return;
            }
        }
        printReadings(session.form, json, shown == 0);
        ++shown;
        session.keepAlive();  // each reply gives the next one the whole timeout
        if (shown == count) session.finish(0);
    };
    return session.run(timeoutSeconds, [&] {
        return QStringLiteral("no live readings for %1 s").arg(timeoutSeconds);
    });
}
