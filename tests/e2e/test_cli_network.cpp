// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli reaching korvane-sim through ser2net, a serial server on the
// network, in its raw mode (tcp://) and as telnet with COM-port control
// (rfc2217://): the same records, the same readings, and the same truth when
// the server goes away.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "link/NetTransport.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/Ser2netProcess.h"
#include "tests/support/Servers.h"

namespace {

class ThroughSer2net : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start";
        ASSERT_TRUE(server.start()) << server.error().toStdString();
    }
    QStringList urls() const { return {server.tcpUrl(), server.rfc2217Url()}; }

    // Record 3 reads 230.3 V (0x08FF) and 65.535 A (0xFFFF) on every phase.
    SimProcess sim{{"--records", "6", "--seed", "5", "--ff-record", "3"}};
    Ser2netProcess server{sim.device()};
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ThroughSer2net, DownloadGivesTheRecordsOfTheDeviceItself) {
    for (const QString& url : urls()) {
        SCOPED_TRACE(url.toStdString());
        const QString csv = dir.filePath(url.section(':', 0, 0) + ".csv");
        const ProgramRun run = runProgram(
            KORVANE_CLI, {"download", "--port", url, "--timeout", "15", "--csv", csv}, 30000);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith("Download successful.")) << run.out.toStdString();
        // 0xFF bytes and all, cell by cell.
        expectCsvOfRecords(csv, Sim::InstrumentModel({6, 5, 1, {}, {}, {}, 3}), 6);
    }
}

TEST_F(ThroughSer2net, LiveReadingsAsOnTheDevice) {
    const ProgramRun direct = runProgram(KORVANE_CLI, {"live", "--port", sim.device(), "--wiring",
                                                       "3L-1N", "--count", "1", "--json"});
    ASSERT_EQ(direct.exitCode, 0) << direct.err.toStdString();
    for (const QString& url : urls()) {
        SCOPED_TRACE(url.toStdString());
        const ProgramRun run = runProgram(
            KORVANE_CLI, {"live", "--port", url, "--wiring", "3L-1N", "--count", "2", "--json"},
            30000);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.count('\n'), 2);
        // The simulated site drifts by the second; the shape of each reading is the device's.
        static const QRegularExpression numbers(QStringLiteral("-?\\d+(\\.\\d+)?"));
        EXPECT_EQ(QString(run.out.section('\n', 0, 0)).replace(numbers, "#"),
                  QString(direct.out.section('\n', 0, 0)).replace(numbers, "#"));
    }
}

TEST_F(ThroughSer2net, Rfc2217SetsTheLineTo9600_8N1) {
    Rfc2217Transport transport;
    QString error;
    ASSERT_TRUE(transport.open(server.rfc2217Url(), error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return transport.telnet().serverBaud() != 0; }, 5000));
    EXPECT_EQ(transport.telnet().serverBaud(), 9600u);
    EXPECT_EQ(transport.telnet().serverDataSize(), 8);
    EXPECT_EQ(transport.telnet().serverParity(), 1);  // none
    EXPECT_EQ(transport.telnet().serverStopSize(), 1);
}

// The server stops and starts again on the same port.
TEST_F(ThroughSer2net, ADownloadEndsWhenTheServerGoesAway) {
    SimProcess paced({"--records", "40", "--paced", "--seed", "3"});
    Ser2netProcess pacedServer(paced.device());
    ASSERT_TRUE(pacedServer.start()) << pacedServer.error().toStdString();
    const QString csv = dir.filePath("records.csv");
    RunningProgram cli(KORVANE_CLI, {"download", "--port", pacedServer.tcpUrl(), "--csv", csv});
    ASSERT_TRUE(cli.waitForErr("3/40 records"));
    pacedServer.stop();
    const ProgramRun run = cli.finish();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(pacedServer.tcpUrl() + " was lost at ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(pacedServer.tcpUrl() + ": connection closed by the server"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("; the download ended at record ")) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("Download successful."));
    const int fetched = run.out.section('\n', -2, -2).section(' ', 0, 0).toInt();
    EXPECT_GE(fetched, 3) << run.out.toStdString();
    expectCsvOfRecords(csv, Sim::InstrumentModel({40, 3, 1}), fetched);
}

TEST_F(ThroughSer2net, LiveComesBackByItselfWhenTheServerDoes) {
    for (const QString& url : urls()) {
        SCOPED_TRACE(url.toStdString());
        // The line's debug log tells each failed try to reach the server.
        RunningProgram cli(
            KORVANE_CLI,
            {"live", "--wiring", "3L", "--count", "4", "--json", "--port", url, "--timeout", "30"},
            {"QT_LOGGING_RULES=korvane.line.debug=true"});
        ASSERT_TRUE(cli.waitForOutLines(1)) << "no reading before the server stopped";
        server.stop();
        ASSERT_TRUE(cli.waitForErr(url + " was lost at "));
        ASSERT_TRUE(cli.waitForErrCount("connection refused", 2, 20000))
            << "not tried again twice while the server was away";
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ASSERT_TRUE(cli.waitForErr("the instrument answers again on " + url, 20000));
        const ProgramRun run = cli.finish(20000);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.count('\n'), 4);
    }
}

// Refused at once, each with its reason, before anything is sent.
TEST(NetworkPortErrors, BadUrlsAndUnreachableHosts) {
    const quint16 closed = freePort();
    struct Case {
        QString port;
        int exitCode;
        QString error;
    } cases[] = {
        {"tcp://127.0.0.1", 2, "not a port URL: tcp://127.0.0.1"},
        {"tcp://127.0.0.1:99999", 2, "port 99999 is out of range (1..65535)"},
        {"telnet://127.0.0.1:23", 2, "not a port URL: telnet://127.0.0.1:23"},
        {"tcp://user:secret@127.0.0.1:4001", 2, "a port URL carries no user name or password"},
        {"rfc2217://nowhere.invalid:2217", 2, "rfc2217://nowhere.invalid:2217: host not found"},
        // Nothing listens: the scan keeps trying until the timeout and says why.
        {QStringLiteral("tcp://127.0.0.1:%1").arg(closed), 1,
         QStringLiteral("tcp://127.0.0.1:%1: connection refused").arg(closed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        const ProgramRun run =
            runProgram(KORVANE_CLI, {"scan", "--port", c.port, "--timeout", "2"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("secret"));
    }
}

// A network peer that floods the line is cut off and named as such, not taken for a port where
// nothing answers: by scan, and by a command that looked for the instrument in vain.
TEST(NetworkPortErrors, APeerThatFloodsTheLineIsToldAsSuch) {
    QProcess peer;
    peer.start("python3", {"-c", R"(
import socket
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
print(server.getsockname()[1], flush=True)
while True:
    client, _ = server.accept()
    try:
        client.sendall(b"Z" * 20000)
    except OSError:
        pass
    client.close()
)"});
    ASSERT_TRUE(peer.waitForReadyRead(10000)) << "the flooding peer did not start";
    const QString url = "tcp://127.0.0.1:" + QString::fromLatin1(peer.readLine()).trimmed();
    for (const char* command : {"scan", "live"}) {
        SCOPED_TRACE(command);
        QStringList args{command, "--port", url, "--timeout", "3"};
        if (QLatin1String(command) == QLatin1String("live"))
            args << "--wiring"
                 << "3L-1N";
        const ProgramRun run = runProgram(KORVANE_CLI, args);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("sent more than 4096 bytes to one request; cut off"))
            << run.err.toStdString();
    }
    peer.kill();
    peer.waitForFinished();
}
