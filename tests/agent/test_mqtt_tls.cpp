// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-agent over TLS to a real mosquitto with a test CA made by openssl, a user and a
// password from a file: a broker the CA signed is taken, one it did not is refused plainly.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "agent/Agent.h"
#include "tests/support/Servers.h"
#include "tests/support/SimProcess.h"

namespace {

// Builds throwaway certificates and a password file with command line tools, starts a mosquitto
// that uses them, and connects agents that differ only in the CA or password file they are given.
// The fixture makes everything the broker reads before it starts the broker; each test then
// derives its agents from config(). Agent::start() succeeds even where the connection is later
// refused, so the outcome is read from the instrument's publisher while waitUntil waits.
bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // False as well when the program cannot be started or runs past 30 seconds, so a missing tool
    // fails the caller's assertion.
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// A CA and, when `server` is given, a certificate it signs for 127.0.0.1.
bool makeCa(const QString& dir, const QString& name, bool server) {
    const QString ca = dir + '/' + name;
    // -nodes leaves the keys without a passphrase, which nobody could type in during an unattended
    // run.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!run("openssl", QStringList{"req", "-x509"} + ec +
                            QStringList{"-keyout", ca + ".key", "-out", ca + ".crt", "-days", "2",
                                        "-subj", "/CN=" + name}))
        return false;
    if (!server) return true;
    // Clients check an IP address against the subjectAltName, not the CN, and openssl x509 -req
    // takes the extension from this file.
    QFile ext(dir + "/san.ext");
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    // The request must exist before the CA can sign it; && stops at the first step that fails.
    return run("openssl", QStringList{"req"} + ec +
                              QStringList{"-keyout", dir + "/server.key", "-out",
                                          dir + "/server.csr", "-subj", "/CN=127.0.0.1"}) &&
           run("openssl", {"x509", "-req", "-in", dir + "/server.csr", "-CA", ca + ".crt", "-CAkey",
                           ca + ".key", "-CAcreateserial", "-out", dir + "/server.crt", "-days",
                           "2", "-extfile", ext.fileName()});
}

class AgentTls : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(makeCa(dir.path(), "test-ca", true));
        ASSERT_TRUE(makeCa(dir.path(), "other-ca", false));
        ASSERT_TRUE(run("mosquitto_passwd",
                        {"-c", "-b", dir.filePath("broker.passwd"), "agent", "s3cret"}));
        // The files end in a newline but the broker's password does not: the login works only if
        // the agent drops the line end.
        for (const auto& [name, text] :
             {std::pair{"agent.password", "s3cret\n"}, std::pair{"wrong.password", "guess\n"}}) {
            QFile password(dir.filePath(name));
            password.open(QIODevice::WriteOnly);
            password.write(text);
            password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // Created here rather than as a plain member because its options name files that exist
        // only from this point on.
        broker = std::make_unique<Mosquitto>(Mosquitto::Options{dir.filePath("test-ca.crt"),
                                                                dir.filePath("server.crt"),
                                                                dir.filePath("server.key"),
                                                                dir.filePath("broker.passwd"),
                                                                {}});
        ASSERT_TRUE(broker->server().start())
            << "mosquitto did not start: " << broker->server().output().constData();
    }

    AgentConfig config(const QString& ca, const QString& password = "agent.password") const {
        AgentConfig config;
        config.instruments.append({"m1", "s1", sim.device(), MeasFrame::wiring3L1N, 0});
        config.mqtt.host = "127.0.0.1";
        config.mqtt.port = broker->port();
        config.mqtt.tls = true;
        config.mqtt.caFile = dir.filePath(ca);
        config.mqtt.user = "agent";
        config.mqtt.passwordFile = dir.filePath(password);
        // One directory per combination, such as state-other-ca.crtagent.password: two agents live
        // at once in one test, and an outbox admits a single agent.
        config.stateDir = dir.filePath("state-" + ca + password);
        return config;
    }

    // Declared first, so destroyed last: the broker is gone before its files are removed.
    QTemporaryDir dir;
    std::unique_ptr<Mosquitto> broker;
    SimProcess sim{{}};
};

TEST_F(AgentTls, TheBrokerOfTheCaIsTakenAnotherRefusedPlainly) {
    Agent trusted(config("test-ca.crt"));
    ASSERT_EQ(trusted.start(), "");
    // The publisher belongs to the agent, so this reference is good only while the agent lives.
    MqttPublisher& publisher = *trusted.instruments().front()->mqtt;
    EXPECT_TRUE(waitUntil([&] { return publisher.connected(); }, 10000))
        << publisher.problem().toStdString();

    Agent wrongCa(config("other-ca.crt"));
    ASSERT_EQ(wrongCa.start(), "");
    MqttPublisher& refused = *wrongCa.instruments().front()->mqtt;
    EXPECT_TRUE(waitUntil([&] { return !refused.problem().isEmpty(); }, 10000));
    EXPECT_FALSE(refused.connected());
    EXPECT_EQ(refused.problem(), "the broker's certificate is not signed by the CA in " +
                                     dir.filePath("other-ca.crt"));
}

// The CA is the right one here, so the TLS handshake passes and the refusal comes from the login;
// the broker's own reason stands in the parentheses.
TEST_F(AgentTls, AWrongPasswordIsToldAsTheBrokerSaysIt) {
    Agent agent(config("test-ca.crt", "wrong.password"));
    ASSERT_EQ(agent.start(), "");
    MqttPublisher& refused = *agent.instruments().front()->mqtt;
    EXPECT_TRUE(waitUntil([&] { return !refused.problem().isEmpty(); }, 10000));
    EXPECT_FALSE(refused.connected());
    EXPECT_EQ(refused.problem(),
              "the broker refused the connection (Connection Refused: not "
              "authorised.); check user and password-file");
}

}  // namespace
