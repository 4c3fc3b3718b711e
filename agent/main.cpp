// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent: polls instruments and publishes their live readings to MQTT and InfluxDB.
//   korvane-agent --config FILE [--check-config]
//   korvane-agent --port PORT --wiring 3L-1N|3L --site SITE --name NAME --mqtt URL
//                 [--influx-url URL --influx-db DB] [more options, see --help]

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "KorvaneVersion.h"
#include "agent/Agent.h"
#include "agent/AgentLog.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Tells systemd `message` on its notification socket ($NOTIFY_SOCKET); nothing without one.
void notifySystemd(const char* message) {
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    [[maybe_unused]] const auto sent =
        ::sendto(fd, message, std::strlen(message), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without TZ, the C library looks at /etc/localtime again at every local time, a few
    // times a reading; naming the same file once spares that. A new system time zone then
    // takes a restart, as a new configuration does.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    // Qt's own event loop rather than GLib's: it wakes for every byte of a paced line and every
    // acknowledgement, and Qt's costs an eighth less a reading (bench_agent).
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-agent"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kKorvaneVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Polls instruments and publishes every live reading to MQTT and InfluxDB; what cannot "
        "be sent waits in an outbox on disk."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("config"),
                      QStringLiteral("The configuration file (%1).")
                          .arg(QLatin1String(AgentConfigFile::kDefaultPath)),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("check-config"),
                      QStringLiteral("Checks the configuration, says what is wrong and exits.")});
    parser.addOptions(AgentConfigFile::options());
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        AgentLog::error(QStringLiteral("korvane-agent takes no arguments, only options (--help)"));
        return 2;
    }

    AgentConfig config;
    QString error;
    const bool onCommandLine = parser.isSet("port") || parser.isSet("name");
    if (parser.isSet("config") || !onCommandLine) {
        const QString path = parser.isSet("config") ? parser.value("config")
                                                    : QLatin1String(AgentConfigFile::kDefaultPath);
        error = AgentConfigFile::read(path, config);
    }
    if (error.isEmpty()) error = AgentConfigFile::fromCommandLine(parser, config);
    if (error.isEmpty()) error = AgentConfigFile::checkComplete(config);
    if (!error.isEmpty()) {
        AgentLog::error(error);
        return 2;
    }
    if (parser.isSet("check-config")) {
        std::printf("configuration good: %lld instruments%s%s\n",
                    static_cast<long long>(config.instruments.size()),
                    config.mqtt.enabled() ? ", MQTT" : "",
                    config.influx.enabled() ? ", InfluxDB" : "");
        return 0;
    }

    // SIGTERM (systemctl stop) and SIGINT end the agent cleanly: "offline" goes out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        AgentLog::info(QStringLiteral("signal %1: stopping").arg(static_cast<int>(byte)));
        app.quit();
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    Agent agent(config);
    // What stops the start (a secret, an outbox another agent holds) stays so until the
    // configuration is changed: the exit status of a configuration error.
    if (const QString why = agent.start(); !why.isEmpty()) {
        AgentLog::error(why);
        return 2;
    }
    // Under systemd's watchdog: pinged from the event loop, so a loop that no longer turns
    // goes unpinged and systemd restarts the agent.
    notifySystemd("READY=1");
    QTimer watchdog;
    if (const qint64 usec = qEnvironmentVariableIntValue("WATCHDOG_USEC"); usec > 0) {
        QObject::connect(&watchdog, &QTimer::timeout, [] { notifySystemd("WATCHDOG=1"); });
        watchdog.start(static_cast<int>(std::max<qint64>(usec / 2000, 1)));
    }
    const int status = app.exec();
    notifySystemd("STOPPING=1");
    agent.stop();
    return status;
}
