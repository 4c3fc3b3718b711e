// SPDX-License-Identifier: GPL-3.0-or-later
// The agent's configuration: a good file read whole, a bad one refused with its line, key
// and why, secrets only from files no one else may read, and --check-config.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "agent/AgentConfig.h"
#include "tests/support/SimProcess.h"

namespace {

class ConfigTest : public ::testing::Test {
  protected:
    QString write(const QString& name, const QByteArray& text, int mode = 0600) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        QFile::setPermissions(
            path,
            QFileDevice::Permissions((mode & 0600 ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  : QFileDevice::Permissions()) |
                                     (mode & 0044 ? QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                  : QFileDevice::Permissions())));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ConfigTest, AGoodFileIsReadWhole) {
    const QString password = write("password", "s3cret\n");
    const QString path = write("agent.conf",
                               "# two instruments\n"
                               "[agent]\nstate-dir = /var/lib/korvane\n"
                               "max-outbox-mb = 64\n"
                               "[mqtt]\nurl = mqtts://broker.example:8884\n"
                               "user = agent\npassword-file = " +
                                   password.toUtf8() +
                                   "\n"
                                   "[influxdb]\nurl = http://db:8086\ndb = plant\n"
                                   "[instrument north]\nsite = plant-1\n"
                                   "port = /dev/serial/by-id/usb-x\nwiring = 3L\n"
                                   "[instrument south]\nsite = plant-1\n"
                                   "port = ttyUSB1\nwiring = 3L-1N\n");
    AgentConfig config;
    ASSERT_EQ(AgentConfigFile::read(path, config), "");
    ASSERT_EQ(config.instruments.size(), 2);
    EXPECT_EQ(config.instruments[0].name, "north");
    EXPECT_EQ(config.instruments[0].wiring, MeasFrame::wiring3L);
    EXPECT_EQ(config.instruments[1].port, "ttyUSB1");
    EXPECT_TRUE(config.mqtt.tls);
    EXPECT_EQ(config.mqtt.port, 8884);
    EXPECT_EQ(config.maxOutboxBytes, 64LL << 20);
    EXPECT_EQ(config.influx.db, "plant");
    EXPECT_EQ(AgentConfigFile::checkComplete(config), "");
    QString error;
    EXPECT_EQ(readSecretFile(password, "the MQTT password", error), "s3cret");
}

TEST_F(ConfigTest, ABadFileIsRefusedWithItsLineKeyAndWhy) {
    const struct {
        const char* text;
        const char* message;  // after "FILE:"
    } cases[] = {
        {"[instrument a]\nsite = s\nport = p\nwiring = 3L1N\n",
         "4: key 'wiring': '3L1N' is no wiring (3L-1N or 3L)"},
        {"[mqtt]\nurl = http://broker:1883\n",
         "2: key 'url': 'http://broker:1883' is no mqtt://HOST:PORT or mqtts://HOST:PORT URL"},
        {"[mqtt]\nurl = mqtt://agent:secret@broker\n",
         "2: key 'url': a password never goes in the URL; put it in a file of its own and name it "
         "with password-file"},
        {"[mqtt]\nhost = broker\n",
         "2: unknown key 'host' in [mqtt]; its keys are url, user, password-file, ca-file, "
         "cert-file, key-file, discovery"},
        {"[broker]\n",
         "1: unknown section [broker]; the sections are [agent], [mqtt], [influxdb] "
         "and [instrument NAME]"},
        {"site = s\n", "1: key 'site' comes before any section"},
        {"[instrument a]\nsite s\n", "2: 'site s' is neither a [section] nor a key = value"},
        {"[instrument a b]\n",
         "1: instrument name 'a b' may hold only letters, digits, '-' and '_'"},
        {"[instrument a]\nsite = s/t\n",
         "2: key 'site': 's/t' may hold only letters, digits, '-' and '_'"},
        {"[instrument a]\nsite = s\nsite = t\n", "3: key 'site' is given twice in [instrument a]"},
        {"[instrument a]\nsite = s\nport = p\n[instrument a]\n",
         "4: [instrument a] is given twice (first on line 1)"},
        {"\n[instrument a]\nwiring = 3L\n", "2: [instrument a] needs site and port"},
        {"[agent]\nmax-outbox-mb = lots\n",
         "2: key 'max-outbox-mb': 'lots' is no size in MB from above 0 up to 1048576"},
        {"[mqtt]\ndiscovery = maybe\n", "2: key 'discovery': 'maybe' is neither yes nor no"},
        {"[mqtt\n", "1: a section header ends with ]"},
        {"[influxdb]\nurl = http://db:8086\n",
         " InfluxDB needs db (1.x) or bucket, org and token-file (2.x)"},
        {"[mqtt]\nurl = mqtt://b\nca-file = /etc/ca.pem\n",
         " ca-file and cert-file are for mqtts:// URLs"},
    };
    for (const auto& c : cases) {
        const QString path = write("bad.conf", c.text);
        AgentConfig config;
        EXPECT_EQ(AgentConfigFile::read(path, config), path + ':' + QString::fromUtf8(c.message))
            << c.text;
    }
}

TEST_F(ConfigTest, ASecretOthersMayReadIsRefused) {
    const QString open = write("password", "s3cret\n", 0644);
    QString error;
    EXPECT_EQ(readSecretFile(open, "the MQTT password", error), "");
    EXPECT_EQ(error, QStringLiteral("the MQTT password in %1 may be read by others (mode 0644); "
                                    "refused: chmod 600 %1")
                         .arg(open));
    AgentConfig config;
    config.instruments.append({"a", "s", "p", MeasFrame::wiring3L1N, 0});
    config.mqtt.host = "broker";
    config.mqtt.user = "agent";
    config.mqtt.passwordFile = open;
    EXPECT_EQ(AgentConfigFile::checkComplete(config), error);
}

// --check-config says what is wrong with exit status 2, or that the file is good.
TEST_F(ConfigTest, CheckConfigValidatesAndExits) {
    const QString program = qEnvironmentVariable("KORVANE_AGENT");
    ASSERT_FALSE(program.isEmpty()) << "KORVANE_AGENT names korvane-agent";
    const QString good = write("good.conf",
                               "[mqtt]\nurl = mqtt://127.0.0.1:1\n"
                               "[instrument a]\nsite = s\nport = /dev/null\n");
    ProgramRun run = runProgram(program, {"--config", good, "--check-config"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "configuration good: 1 instruments, MQTT\n");

    const QString empty = write("empty.conf", "[mqtt]\nurl = mqtt://127.0.0.1:1\n");
    run = runProgram(program, {"--config", empty, "--check-config"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.section(u' ', 1).startsWith("error: no instrument to poll"))
        << run.err.toStdString();

    // One name at two sites, one of them on the command line: refused, both named.
    run = runProgram(program, {"--config", good, "--port", "/dev/null", "--wiring", "3L-1N",
                               "--site", "t", "--name", "a", "--check-config"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(
        run.err.contains("[instrument a] (site s, line 3) and [instrument a] (site t, on "
                         "the command line) have the same name"))
        << run.err.toStdString();

    run = runProgram(program,
                     {"--port", "/dev/null", "--wiring", "3L-1N", "--site", "s", "--check-config"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.section(u' ', 1), "error: an instrument on the command line needs --name\n");
}

}  // namespace
