// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent at its edges, against a real influxd on loopback and korvane-sim: points
// InfluxDB refuses are dropped, counted and named in the log, and the readings after them
// still arrive; names are checked whole.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "agent/Agent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/Servers.h"
#include "tests/support/SimProcess.h"

namespace {

// The times (ms) of the points of instrument m1 in `db`.
QList<qint64> pointTimes(const Influxd& influx, const QString& db) {
    const QJsonObject answer =
        QJsonDocument::fromJson(influx.query("SELECT * FROM korvane", db)).object();
    QList<qint64> times;
    for (const QJsonValue& values : answer["results"][0]["series"][0]["values"].toArray())
        times << values[0].toInteger();
    return times;
}

QByteArray line(const QByteArray& fields, qint64 ms) {
    return "korvane,site=s1,instrument=m1 " + fields + ' ' + QByteArray::number(ms);
}

// A database that refuses some points of a batch the outbox held, each way InfluxDB has:
// they are dropped, counted and named; the good ones of the batch and every later reading
// are written.
TEST(AgentInfluxRefusal, RefusedPointsAreDroppedCountedAndLoggedTheRestArrive) {
    ensureApplication();
    Influxd influx;
    ASSERT_TRUE(influx.server().start(30000)) << "influxd did not start";
    SimProcess sim{{}};
    ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start (KORVANE_SIM)";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    const struct {
        const char* name;
        const char* create;  // the database, with what it already holds
        QList<QByteArray> outbox;
        int refused;
        const char* why;
    } cases[] = {
        {"old",
         "CREATE DATABASE old WITH DURATION 1h REPLICATION 1 NAME short",
         {line("probe=1", now - 2 * hour), line("probe=2", now - 2 * hour + 1),
          line("probe=3", now - 10 * 60000), line("probe=4", now - 2 * hour + 2)},
         3,
         "points beyond retention policy"},
        {"typed",
         "CREATE DATABASE typed",
         {line("probe=1", now - 3000), line("probe=\"text\"", now - 2000),
          line("probe=3", now - 1000)},
         1,
         "field type conflict"},
        {"broken",
         "CREATE DATABASE broken",
         {line("probe=1", now - 3000), line("probe=", now - 2000), line("probe=3", now - 1000)},
         1,
         "unable to parse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(influx.query(c.create).isEmpty());
        QTemporaryDir state;
        {
            Outbox earlier;
            ASSERT_EQ(earlier.open(state.path(), Outbox::Influx, 1 << 20), "");
            for (const QByteArray& text : c.outbox) earlier.add("m1", "", text);
        }
        AgentConfig config;
        config.instruments.append({"m1", "s1", sim.device(), MeasFrame::wiring3L1N, 0});
        config.influx.url = QUrl(influx.url());
        config.influx.db = c.name;
        config.stateDir = state.path();
        LogCapture log;
        Agent agent(config);
        QList<LiveReading> readings;
        QObject::connect(&agent, &Agent::queued,
                         [&](const QString&, const LiveReading& reading) { readings << reading; });
        ASSERT_EQ(agent.start(), "");
        // Later readings are written, after the refused ones.
        ASSERT_TRUE(waitUntil(
            [&] {
                return readings.size() >= 2 &&
                       pointTimes(influx, c.name)
                           .contains(readings[1].receivedAt.toMSecsSinceEpoch());
            },
            20000))
            << log.text().toStdString();
        EXPECT_EQ(agent.outbox().dropped("m1"), c.refused);
        EXPECT_EQ(pointTimes(influx, c.name).size() - readings.size(), c.outbox.size() - c.refused)
            << "the good points of the refused batch";
        const QString logged = log.text();
        EXPECT_TRUE(logged.contains(c.why)) << logged.toStdString();
        // Named with their count, once for their kind, whatever runs the batch was split in
        // (the others are told with the next line of the kind, an hour later).
        static const QRegularExpression named(QStringLiteral("dropped: (\\d+) of m1 \\(20"));
        const auto match = named.match(logged);
        ASSERT_TRUE(match.hasMatch()) << logged.toStdString();
        EXPECT_LE(match.captured(1).toInt(), c.refused);
        EXPECT_EQ(logged.count("refused readings"), 1) << logged.toStdString();
    }
}

// A name with a line end or another control character anywhere is refused before anything
// is started (a trailing line end used to pass and break the MQTT client id later), and the
// character is shown by its code.
TEST(AgentNames, NamesAreCheckedWhole) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    const struct {
        const char* option;
        const char* value;
        const char* shown;
    } cases[] = {{"--site", "abc\n", "'abc\\x0a'"},
                 {"--name", "a\tb", "'a\\x09b'"},
                 {"--site", "\nabc", "'\\x0aabc'"},
                 {"--name", "\x01z", "'\\x01z'"}};
    for (const auto& [option, value, shown] : cases) {
        const QStringList args{
            "--port", "/dev/null", "--wiring",           "3L-1N",         "--site", "s", "--name",
            "m",      "--mqtt",    "mqtt://127.0.0.1:1", "--check-config"};
        QStringList given = args;
        given[given.indexOf(option) + 1] = value;
        const ProgramRun run = runProgram(program, given);
        EXPECT_EQ(run.exitCode, 2) << value;
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(shown) +
                                     " may hold only letters, digits, '-' and '_'"))
            << run.err.toStdString();
    }
}

// Instruments that would share a topic or a Home Assistant id are refused by --check-config;
// pairs that only look alike where a '_' or '-' falls share neither and are not.
TEST(AgentIds, CheckConfigTellsCollidingFromLookAlikeInstruments) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    QTemporaryDir dir;
    const struct {
        const char* siteA;
        const char* nameA;
        const char* siteB;
        const char* nameB;
        bool good;
    } cases[] = {
        {"a_b", "c", "a", "b_c", true}, {"x", "y_z", "x_y", "z", true},
        {"a_", "b", "a", "_b", true},   {"p-q", "r", "p", "q-r", true},
        {"s", "m1", "s", "m2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1/%2 %3/%4").arg(c.siteA, c.nameA, c.siteB, c.nameB).toStdString());
        QFile file(dir.filePath("agent.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[mqtt]\nurl = mqtt://127.0.0.1:1\n"
                                  "[instrument %1]\nsite = %2\nport = /dev/null\n"
                                  "[instrument %3]\nsite = %4\nport = /dev/null\n")
                       .arg(c.nameA, c.siteA, c.nameB, c.siteB)
                       .toUtf8());
        file.close();
        const ProgramRun run = runProgram(program, {"--config", file.fileName(), "--check-config"});
        EXPECT_EQ(run.exitCode, c.good ? 0 : 2) << run.err.toStdString();
        if (!c.good)
            EXPECT_TRUE(run.err.contains(QStringLiteral("[instrument %1] (site %2, line 3) and "
                                                        "[instrument %3] (site %4, line 6) would "
                                                        "share")
                                             .arg(c.nameA, c.siteA, c.nameB, c.siteB)))
                << run.err.toStdString();
    }
}

// The client id tells hosts, sites and names apart wherever a '-' or '_' falls, so two
// agents never make the broker drop each other; against a real broker both stay on.
TEST(AgentIds, ClientIdsTellHostsSitesAndNamesApart) {
    const QList<QByteArray> ids{
        MqttPublisher::clientId("h1", Payload::topicPrefix("p-q", "r")),
        MqttPublisher::clientId("h1", Payload::topicPrefix("p", "q-r")),
        MqttPublisher::clientId("h1", Payload::topicPrefix("a_b", "c")),
        MqttPublisher::clientId("h1", Payload::topicPrefix("a", "b_c")),
        MqttPublisher::clientId("h2", Payload::topicPrefix("a", "b_c")),
        MqttPublisher::clientId("h1-a", Payload::topicPrefix("b", "c")),
    };
    EXPECT_EQ(QSet<QByteArray>(ids.begin(), ids.end()).size(), ids.size());

    ensureApplication();
    Mosquitto broker;
    ASSERT_TRUE(broker.server().start()) << "mosquitto did not start";
    Subscriber subscriber(broker.port(), "korvane/+/+/state");
    ASSERT_TRUE(subscriber.ready());
    SimProcess simA{{}}, simB{{}};
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Agent>> agents;
    for (const auto& [site, name, device] :
         {std::tuple{"p-q", "r", simA.device()}, std::tuple{"p", "q-r", simB.device()}}) {
        AgentConfig config;
        config.instruments.append({name, site, device, MeasFrame::wiring3L1N, 0});
        config.mqtt.host = "127.0.0.1";
        config.mqtt.port = broker.port();
        config.mqtt.discovery = false;
        config.stateDir = dir.filePath(site);
        agents.push_back(std::make_unique<Agent>(config));
        ASSERT_EQ(agents.back()->start(), "");
    }
    const auto states = [&](const QString& prefix) {
        return subscriber.lines().filter("0 " + prefix + "/state ").size();
    };
    ASSERT_TRUE(waitUntil(
        [&] { return states("korvane/p-q/r") >= 3 && states("korvane/p/q-r") >= 3; }, 20000));
    const QString log = QString::fromUtf8(broker.server().output());
    EXPECT_FALSE(log.contains("already connected")) << log.toStdString();
    EXPECT_TRUE(log.contains(" as korvane/" + QSysInfo::machineHostName() + "/p-q/r "))
        << log.toStdString();
}

bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// mqtts:// without a ca-file trusts the system's CAs: a broker whose CA is in the CA
// directory is taken; with the system's own directory, the same broker is refused as
// signed by a CA this system does not trust.
TEST(AgentTlsSystemCas, ABrokerOfACaInTheCaDirectoryIsTaken) {
    ensureApplication();
    QTemporaryDir dir;
    const QString ca = dir.filePath("test-ca");
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    ASSERT_TRUE(run("openssl", QStringList{"req", "-x509"} + ec +
                                   QStringList{"-keyout", ca + ".key", "-out", ca + ".crt", "-days",
                                               "2", "-subj", "/CN=Korvane test CA"}));
    QFile ext(dir.filePath("san.ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    ASSERT_TRUE(
        run("openssl", QStringList{"req"} + ec +
                           QStringList{"-keyout", dir.filePath("server.key"), "-out",
                                       dir.filePath("server.csr"), "-subj", "/CN=127.0.0.1"}));
    ASSERT_TRUE(
        run("openssl", {"x509", "-req", "-in", dir.filePath("server.csr"), "-CA", ca + ".crt",
                        "-CAkey", ca + ".key", "-CAcreateserial", "-out",
                        dir.filePath("server.crt"), "-days", "2", "-extfile", ext.fileName()}));
    // The CA installed as into /etc/ssl/certs: the certificate and its hash link.
    ASSERT_TRUE(QDir(dir.path()).mkdir("certs"));
    ASSERT_TRUE(QFile::copy(ca + ".crt", dir.filePath("certs/korvane-test-ca.pem")));
    ASSERT_TRUE(run("openssl", {"rehash", dir.filePath("certs")}));
    Mosquitto broker({ca + ".crt", dir.filePath("server.crt"), dir.filePath("server.key"), {}, {}});
    ASSERT_TRUE(broker.server().start()) << broker.server().output().constData();
    SimProcess sim{{}};

    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "CA installed" : "system CAs only");
        if (installed)
            qputenv("KORVANE_AGENT_TEST_CA_DIR", dir.filePath("certs").toLocal8Bit());
        else
            qunsetenv("KORVANE_AGENT_TEST_CA_DIR");
        AgentConfig config;
        config.instruments.append({"m1", "s1", sim.device(), MeasFrame::wiring3L1N, 0});
        config.mqtt.host = "127.0.0.1";
        config.mqtt.port = broker.port();
        config.mqtt.tls = true;
        config.stateDir = dir.filePath(installed ? "state-1" : "state-2");
        Agent agent(config);
        ASSERT_EQ(agent.start(), "");
        MqttPublisher& publisher = *agent.instruments().front()->mqtt;
        if (installed) {
            EXPECT_TRUE(waitUntil([&] { return publisher.connected(); }, 10000))
                << publisher.problem().toStdString();
        } else {
            EXPECT_TRUE(waitUntil([&] { return !publisher.problem().isEmpty(); }, 10000));
            EXPECT_EQ(publisher.problem(),
                      "the broker's certificate is not signed by a CA this system trusts; name "
                      "its CA with ca-file");
        }
    }
}

// Outside the journal every log line starts with its ISO time and level; in the journal
// (stderr is the stream JOURNAL_STREAM names) with the priority journald reads.
TEST(AgentLogLines, CarryTheirTimeOutsideTheJournal) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    QTemporaryDir dir;
    const QStringList args{"--port", "/dev/null", "--wiring", "3L-1N", "--site", "s"};
    for (const bool journal : {false, true}) {
        const QString path = dir.filePath(journal ? "journal" : "terminal");
        QFile(path).open(QIODevice::WriteOnly);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("JOURNAL_STREAM");
        if (journal)
            environment.insert("JOURNAL_STREAM",
                               QStringLiteral("%1:%2").arg(info.st_dev).arg(info.st_ino));
        QProcess agent;
        agent.setProcessEnvironment(environment);
        agent.setStandardErrorFile(path);
        agent.start(program, args);
        ASSERT_TRUE(agent.waitForFinished(15000));
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        static const QRegularExpression timed(QStringLiteral(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d error: an instrument)"));
        if (journal)
            EXPECT_TRUE(text.startsWith("<3>an instrument on the command line needs --name"))
                << text.toStdString();
        else
            EXPECT_TRUE(timed.match(text).hasMatch()) << text.toStdString();
    }
}

// Writes `text` to a file only its owner may read; its path.
QString secretFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text + '\n');
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.fileName();
}

// InfluxDB 1.x credentials come from influx-user and influx-password-file, sent as basic
// authentication: points arrive at a database that asks for them, and a wrong password is
// told as such without the password.
TEST(AgentSecrets, InfluxCredentialsGoAsBasicAuthentication) {
    ensureApplication();
    Influxd influx(true);
    ASSERT_TRUE(influx.server().start(30000)) << "influxd did not start";
    ASSERT_FALSE(
        influx.query("CREATE USER admin WITH PASSWORD 'Pa55-word' WITH ALL PRIVILEGES").isEmpty());
    influx.login("admin", "Pa55-word");
    ASSERT_FALSE(influx.query("CREATE DATABASE korvane").isEmpty());
    SimProcess sim{{}};
    QTemporaryDir dir;
    int n = 0;
    for (const char* password : {"Pa55-word", "wrong-Pa55"}) {
        SCOPED_TRACE(password);
        ++n;
        AgentConfig config;
        config.instruments.append({"m1", "s1", sim.device(), MeasFrame::wiring3L1N, 0});
        config.influx.url = QUrl(influx.url());
        config.influx.db = "korvane";
        config.influx.user = "admin";
        config.influx.passwordFile =
            secretFile(dir, QStringLiteral("password-%1").arg(n), password);
        config.stateDir = dir.filePath(QStringLiteral("state-%1").arg(n));
        LogCapture log;
        Agent agent(config);
        QList<LiveReading> readings;
        QObject::connect(&agent, &Agent::queued,
                         [&](const QString&, const LiveReading& reading) { readings << reading; });
        ASSERT_EQ(agent.start(), "");
        if (QByteArray(password) == "Pa55-word") {
            EXPECT_TRUE(waitUntil(
                [&] {
                    return !readings.isEmpty() &&
                           pointTimes(influx, "korvane")
                               .contains(readings[0].receivedAt.toMSecsSinceEpoch());
                },
                20000))
                << log.text().toStdString();
        } else {
            EXPECT_TRUE(waitUntil([&] { return log.text().contains("HTTP 401"); }, 20000));
            EXPECT_TRUE(log.text().contains("check the user and password-file"));
            EXPECT_FALSE(log.text().contains(password));
        }
    }
}

// No password, token or user part of a URL shows in any line the agent writes, whether it
// refuses the configuration or runs and cannot reach its publishers.
TEST(AgentSecrets, NoSecretInAnyLogLineOrError) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    ensureApplication();
    QTemporaryDir dir;
    SimProcess sim{{}};
    const QStringList instrument{
        "--port", sim.device(), "--wiring", "3L-1N",       "--site",
        "s",      "--name",     "m",        "--state-dir", dir.filePath("state")};
    const QString mqttPassword = secretFile(dir, "mqtt.password", "Mqtt-S3cret");
    const QString influxPassword = secretFile(dir, "influx.password", "Influx-S3cret");
    const QString token = secretFile(dir, "token", "Token-S3cret");
    const struct {
        QStringList args;
        bool runs;  // else refused at once
    } cases[] = {
        {{"--mqtt", "mqtt://Url-User:Url-S3cret@127.0.0.1:1"}, false},
        {{"--mqtt", "mqtt://Url-User:Url-S3cret@"}, false},
        {{"--mqtt", "mqtts://Url-User:Url/S3cret@127.0.0.1:1/path"}, false},
        {{"--mqtt", "mqtt://Url-User:Url-S3cret@127.0.0.1:1/path"}, false},
        {{"--influx-url", "http://Url-User:Url-S3cret@127.0.0.1:1", "--influx-db", "k"}, false},
        {{"--influx-url", "ftp://Url-User:Url-S3cret@127.0.0.1:1", "--influx-db", "k"}, false},
        {{"--mqtt", "mqtt://Url-User@127.0.0.1:1", "--mqtt-password-file", mqttPassword,
          "--influx-url", "http://127.0.0.1:1", "--influx-db", "k", "--influx-user", "agent",
          "--influx-password-file", influxPassword},
         true},
        {{"--influx-url", "http://127.0.0.1:1", "--influx-bucket", "b", "--influx-org", "o",
          "--influx-token-file", token},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString output;
        if (c.runs) {
            RunningProgram agent(program, instrument + c.args);
            ASSERT_TRUE(agent.waitForErr("InfluxDB http://127.0.0.1:1"));
            if (c.args.contains("--mqtt")) ASSERT_TRUE(agent.waitForErr("MQTT mqtt://127.0.0.1:1"));
            agent.signal(SIGTERM);
            const ProgramRun run = agent.finish();
            output = run.out + run.err;
        } else {
            for (const bool check : {true, false}) {
                const ProgramRun run = runProgram(
                    program,
                    instrument + c.args + (check ? QStringList{"--check-config"} : QStringList{}));
                EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
                output += run.out + run.err;
            }
        }
        for (const char* secret : {"S3cret", "Url-User"})
            EXPECT_FALSE(output.contains(secret)) << output.toStdString();
    }
}

// Under systemd the agent says it is ready once it polls and pings the watchdog from its
// event loop, twice a watchdog period; a stopped loop pings no more.
TEST(AgentSystemd, ReadyThenWatchdogPingsWhileTheLoopTurns) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    ensureApplication();
    Mosquitto broker;
    ASSERT_TRUE(broker.server().start()) << "mosquitto did not start";
    SimProcess sim{{}};
    ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start (KORVANE_SIM)";
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("notify"));
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    QStringList told;
    const auto receive = [&](int ms) {
        pollfd wait{socket, POLLIN, 0};
        while (::poll(&wait, 1, ms) > 0) {
            char message[256];
            const auto got = ::recv(socket, message, sizeof message, 0);
            if (got > 0) told << QString::fromLatin1(message, static_cast<int>(got));
            ms = 0;
        }
    };

    QProcess agent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NOTIFY_SOCKET", QString::fromLocal8Bit(path));
    environment.insert("WATCHDOG_USEC", "400000");
    agent.setProcessEnvironment(environment);
    agent.start(program, {"--port", sim.device(), "--wiring", "3L-1N", "--site", "s1", "--name",
                          "m1", "--mqtt", broker.url(), "--state-dir", dir.filePath("state")});
    QElapsedTimer clock;
    clock.start();
    while (told.count("WATCHDOG=1") < 3 && clock.elapsed() < 10000) receive(100);
    EXPECT_EQ(told.value(0), "READY=1") << told.join(' ').toStdString();
    EXPECT_GE(told.count("WATCHDOG=1"), 3) << told.join(' ').toStdString();

    // A loop that does not turn pings no more.
    ::kill(static_cast<pid_t>(agent.processId()), SIGSTOP);
    receive(50);
    const qsizetype pings = told.count("WATCHDOG=1");
    receive(600);
    EXPECT_EQ(told.count("WATCHDOG=1"), pings);
    ::kill(static_cast<pid_t>(agent.processId()), SIGCONT);
    agent.terminate();
    ASSERT_TRUE(agent.waitForFinished(10000));
    receive(100);
    EXPECT_TRUE(told.contains("STOPPING=1")) << told.join(' ').toStdString();
    ::close(socket);
}

}  // namespace
