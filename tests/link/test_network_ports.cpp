// SPDX-License-Identifier: GPL-3.0-or-later
// Ports on the network without a network: the URL forms and their refusals,
// the waits before a lost server is tried again, and telnet's escaping and
// negotiation as a serial server speaks them.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "link/NetTransport.h"
#include "link/PortUrl.h"
#include "link/ReadAssembler.h"
#include "link/RetryBackoff.h"
#include "link/SerialComm.h"
#include "link/TelnetCodec.h"
#include "protocol/Unit_CRC16.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) out += char(v);
    return out;
}

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;

}  // namespace

TEST(PortUrl, GoodFormsAreTakenApart) {
    struct Case {
        const char* text;
        PortUrl::Kind kind;
        const char* host;
        quint16 port;
    } cases[] = {
        {"tcp://127.0.0.1:4001", PortUrl::Kind::tcp, "127.0.0.1", 4001},
        {"rfc2217://pi.local:2217", PortUrl::Kind::rfc2217, "pi.local", 2217},
        {"tcp://[::1]:65535", PortUrl::Kind::tcp, "::1", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(isPortUrl(c.text));
        const auto url = parsePortUrl(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->kind, c.kind);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->text(), c.text);
    }
    EXPECT_FALSE(isPortUrl("/dev/ttyUSB0"));
}

TEST(PortUrl, BadFormsAreRefusedWithTheirReason) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"tcp://127.0.0.1",
         "not a port URL: tcp://127.0.0.1 (use tcp://HOST:PORT or "
         "rfc2217://HOST:PORT)"},
        {"udp://127.0.0.1:4001",
         "not a port URL: udp://127.0.0.1:4001 (use tcp://HOST:PORT or "
         "rfc2217://HOST:PORT)"},
        {"tcp://127.0.0.1:4001/ttyS0",
         "not a port URL: tcp://127.0.0.1:4001/ttyS0 (use "
         "tcp://HOST:PORT or rfc2217://HOST:PORT)"},
        {"tcp://:4001",
         "not a port URL: tcp://:4001 (use tcp://HOST:PORT or "
         "rfc2217://HOST:PORT)"},
        {"tcp://127.0.0.1:0", "tcp://127.0.0.1:0: port 0 is out of range (1..65535)"},
        {"tcp://127.0.0.1:70000", "tcp://127.0.0.1:70000: port 70000 is out of range (1..65535)"},
        // The secret is not repeated in the message.
        {"tcp://admin:secret@127.0.0.1:4001",
         "127.0.0.1:4001: a port URL carries no user name or password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(parsePortUrl(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
    // Names under .invalid are refused without asking any resolver.
    EXPECT_EQ(unresolvedHost(*parsePortUrl("tcp://nowhere.invalid:4001")),
              "tcp://nowhere.invalid:4001: host not found");
    EXPECT_EQ(unresolvedHost(*parsePortUrl("tcp://127.0.0.1:4001")), "");
}

TEST(RetryBackoff, WaitsDoubleUpToTheLongestWithinTheJitter) {
    RetryBackoff retry;
    double draw = 0.0;
    retry.random = [&draw] { return draw; };
    EXPECT_TRUE(retry.due(0));
    EXPECT_FALSE(retry.waiting());

    // The least jitter: 75 % of each wait; then the most: 125 %.
    for (const double jitter : {0.0, 0.999999}) {
        draw = jitter;
        const double share = 0.75 + 0.5 * jitter;
        qint64 now = 100000;
        retry.start(now);
        std::vector<qint64> waits;
        for (int i = 0; i < 7; ++i) {
            waits.push_back(retry.dueMs() - now);
            now = retry.dueMs();
            EXPECT_FALSE(retry.due(now - 1));
            EXPECT_TRUE(retry.due(now));
            retry.tried(now);
        }
        const qint64 nominal[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(waits[i], nominal[i] * share, 1.0) << "wait " << i << " jitter " << jitter;
    }
    retry.reset();
    EXPECT_TRUE(retry.due(0));

    // The agent's: from the first wait given up to a minute, reset to the first.
    RetryBackoff agent(200, 60000);
    agent.random = [] { return 0.5; };  // no jitter
    std::vector<qint64> waits;
    for (int i = 0; i < 11; ++i) waits.push_back(agent.nextWaitMs());
    EXPECT_EQ(waits, (std::vector<qint64>{200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200,
                                          60000, 60000}));
    agent.reset();
    EXPECT_EQ(agent.nextWaitMs(), 200);
}

TEST(TelnetCodec, LineBytesKeepTheirValuesBothWays) {
    const QByteArray line = bytes({0x01, 0x03, 0xFF, 0x08, 0xFF, 0xFF, 0x00});
    const QByteArray wire = TelnetCodec::escape(line);
    EXPECT_EQ(wire, bytes({0x01, 0x03, 0xFF, 0xFF, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));

    // Split at every place, an escaped 0xFF or a command cut in two included.
    const QByteArray fromServer =
        wire + bytes({IAC, WILL, 0, IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE}) + wire;
    for (int cut = 0; cut <= fromServer.size(); ++cut) {
        TelnetCodec codec;
        QByteArray data, reply;
        codec.decode(fromServer.constData(), cut, data, reply);
        codec.decode(fromServer.constData() + cut, fromServer.size() - cut, data, reply);
        ASSERT_EQ(data, line + line) << "cut at " << cut;
        EXPECT_EQ(codec.serverBaud(), 9600u);
    }
}

TEST(TelnetCodec, TheServerIsAnsweredOnceAndItsComPortAgreementTold) {
    TelnetCodec codec;
    QByteArray data, reply;
    // Agreements to what the opening offered need no answer.
    const QByteArray agreed = bytes({IAC, DO, 44, IAC, DO, 0, IAC, WILL, 0, IAC, WILL, 3});
    codec.decode(agreed.constData(), agreed.size(), data, reply);
    EXPECT_TRUE(codec.comPortAgreed());
    EXPECT_EQ(reply, "");

    // Anything else is declined, once: echo (1) asked of us, linemode (34) offered.
    const QByteArray others = bytes({IAC, DO, 1, IAC, WILL, 34, IAC, DO, 1, IAC, WILL, 34});
    codec.decode(others.constData(), others.size(), data, reply);
    EXPECT_EQ(reply, bytes({IAC, WONT, 1, IAC, DONT, 34}));
    EXPECT_EQ(data, "");

    TelnetCodec refusing;
    const QByteArray refusal = bytes({IAC, DONT, 44});
    refusing.decode(refusal.constData(), refusal.size(), data, reply);
    EXPECT_TRUE(refusing.comPortRefused());
}

TEST(TelnetCodec, AnEndlessSubnegotiationStaysBounded) {
    TelnetCodec codec;
    QByteArray data, reply;
    QByteArray flood = bytes({IAC, SB, 44, 101});
    flood += QByteArray(100000, char(0x25));
    flood += bytes({IAC, SE, 0x42});
    codec.decode(flood.constData(), flood.size(), data, reply);
    // The over-long setting is cut and read as far as it goes; the line goes on after it.
    EXPECT_EQ(data, "\x42");
    EXPECT_EQ(codec.serverBaud(), 0x25252525u);
}

TEST(TelnetCodec, TheOpeningAndTheLineSettings) {
    EXPECT_EQ(TelnetCodec::opening(),
              bytes({IAC, WILL, 44, IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3}));
    // 9600 8N1, no flow control, as RFC 2217's SET-BAUDRATE ... SET-CONTROL.
    EXPECT_EQ(TelnetCodec::lineSettings(9600),
              bytes({IAC, SB, 44,  1,   0,   0,   0x25, 0x80, IAC, SE,  IAC, SB,  44,
                     2,   8,  IAC, SE,  IAC, SB,  44,   3,    1,   IAC, SE,  IAC, SB,
                     44,  4,  1,   IAC, SE,  IAC, SB,   44,   5,   1,   IAC, SE}));
}

// A peer that streams bytes nobody asked for is cut off, not buffered without end.
TEST(TcpTransport, APeerThatFloodsIsCutOffAndReported) {
    ensureApplication();
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QTcpServer::newConnection, [&peer] {
        QTcpSocket* client = peer.nextPendingConnection();
        auto* flood = new QTimer(client);
        QObject::connect(flood, &QTimer::timeout, client,
                         [client] { client->write(QByteArray(512, char(0x5A))); });
        flood->start(1);
    });

    TcpTransport transport;
    qint64 received = 0;
    QString failure;
    bool established = false;
    transport.onBytes = [&](const QByteArray& bytes) { received += bytes.size(); };
    transport.onFailed = [&](const QString& why, bool wasEstablished) {
        failure = why;
        established = wasEstablished;
    };
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.serverPort());
    QString error;
    ASSERT_TRUE(transport.open(url, error));
    ASSERT_TRUE(transport.write("request"));
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }, 5000));
    EXPECT_EQ(failure, url + ": sent more than 4096 bytes to one request; cut off");
    EXPECT_TRUE(established);
    EXPECT_LE(received, TcpTransport::kMaxUnaskedBytes);
    EXPECT_FALSE(transport.isOpen());
}

// A serial server may hand a reply on in two pieces with a pause longer than the silence
// that ends a read on a serial port: the begun reply waits for its rest.
TEST(SerialComm, ANetworkPortWaitsForTheRestOfABegunReply) {
    ensureApplication();
    QByteArray reply = bytes({0x01, 0x03, 0x02, 0x00, 0x0C});  // a record count of 12
    const std::uint16_t crc =
        CrcModbus(reinterpret_cast<const std::uint8_t*>(reply.constData()), int(reply.size()));
    reply += char(crc & 0xFF);
    reply += char(crc >> 8);
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        QTcpSocket* client = peer.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [client, reply] {
            client->readAll();
            client->write(reply.left(3));
            QTimer::singleShot(3 * ReadAssembler::kSilenceMs, client,
                               [client, reply] { client->write(reply.mid(3)); });
        });
    });
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.serverPort());
    SerialComm comm(PortList({url}, PortList::Scan::givenOnly));
    std::vector<QByteArray> reads;
    comm.OnReceiveData = [&](const std::uint8_t* data, std::uint16_t size) {
        reads.emplace_back(reinterpret_cast<const char*>(data), size);
    };
    comm.StartComm();
    const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x02, 0x00, 0x02, 0x65, 0xCB};
    comm.ExpectReply(static_cast<int>(reply.size()));
    ASSERT_TRUE(comm.WriteCommData(request, sizeof request));
    ASSERT_TRUE(waitUntil([&] { return !reads.empty(); }, 5000));
    EXPECT_EQ(reads, std::vector<QByteArray>{reply});
}
