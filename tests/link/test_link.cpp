// SPDX-License-Identifier: GPL-3.0-or-later
// Port scan, handshake, reply routing and the live poll, driven by calling the
// handlers directly against a fake serial component.

#include <gtest/gtest.h>

#include <string>

#include "link/Link.h"
#include "protocol/RequestFrame.h"
#include "session/SessionTexts.h"
#include "tests/support/FakeComm.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestClock.h"

namespace {

using Bytes = FakeComm::Bytes;

// What the link hands its listener: where each confirmed reply went, and a loss.
struct RecordingListener : LinkListener {
    const Link* link = nullptr;
    std::vector<std::string> calls;
    int heldMs = 0;
    void replyConfirmed(const ConfirmedReply& reply) override {
        heldMs = reply.heldMs;
        switch (reply.route) {
            case ReplyRoute::recordCount:
                calls.push_back("count");
                break;
            case ReplyRoute::storedRecord:
                calls.push_back("record");
                break;
            case ReplyRoute::panel:
                calls.push_back("live");
                break;
        }
    }
    void linkHealthChanged(LinkHealth) override {
        if (link->health() == LinkHealth::Lost) calls.push_back("lost");
    }
    void linkPortChanged() override {}
};

Bytes handshakeReply(std::uint8_t addr = 1, std::uint8_t fun = 3, std::uint8_t byteCount = 2,
                     std::uint16_t word = HandshakeWord) {
    return withCrc({addr, fun, byteCount, std::uint8_t(word >> 8), std::uint8_t(word & 0xFF)});
}

// `reading` tells replies apart: a live reply equal to a recent one may be a copy.
Bytes measFrame(int length = 196, std::uint8_t address = 1, std::uint8_t reading = 0) {
    Bytes frame(length - 2, 0);
    frame[0] = address;
    frame[1] = 3;
    frame[2] = 191;
    frame[3] = 0x00;
    frame[4] = 0x0C;
    if (length > 12) frame[10] = reading;
    return withCrc(frame);
}

class LinkTest : public ::testing::Test {
  protected:
    LinkTest() {
        consumer.link = &link;
        clock.time = QTime(14, 3, 21);
        link.setClock(clock);
    }
    void connect() {
        link.ComFindTimer();
        comm.receive(handshakeReply());
        ASSERT_EQ(link.st.Connected, 1);
        comm.written.clear();
    }

    // The texts the front ends make of the link's state.
    QString edit1() const { return SessionText::port(link.slot()); }
    QString edit2() const { return SessionText::health(link.health()); }
    QString portHint() const { return SessionText::portHint(link.portNote()); }

    RecordingListener consumer;
    TestClock clock;
    FakeComm comm;
    Link link{comm, consumer};
};

TEST_F(LinkTest, SendDatRecordsTheRegisterBeforeAnyReply) {
    comm.StartComm();
    link.SendDat(1, 3, 0, regRecord, 0, 1);
    EXPECT_EQ(link.st.LastRegAddr, 3);
    ASSERT_EQ(comm.written.size(), 1u);
    EXPECT_EQ(comm.written[0].size(), 8u);
    EXPECT_EQ(comm.expected, 196);
    link.SendDat(1, 3, 1, 2, 0, 0);
    EXPECT_EQ(link.st.LastRegAddr, 258);
}

TEST_F(LinkTest, SendDatOnAClosedPortLosesTheRequestQuietly) {
    link.sendRecordCountRequest();
    EXPECT_TRUE(comm.written.empty());
    EXPECT_EQ(link.st.LastRegAddr, regRecordCount);
}

struct RouteCase {
    const char* name;
    std::uint8_t connected;
    int lastReg;
    int downloading;
    Bytes reply;
    const char* consumer;  // "" when nothing is called
};

// A reply that fits the latest request goes where that request's register says; one that
// cannot answer it (a late reply to an earlier request, another device's frame) goes nowhere.
TEST_F(LinkTest, RepliesAreRoutedByTheLatestRequestOnlyWhenTheyCanAnswerIt) {
    Bytes badCrc = measFrame();
    badCrc[50] ^= 1;
    const RouteCase cases[] = {
        {"count reply", 1, regRecordCount, 0, handshakeReply(1, 3, 2, 12), "count"},
        {"live reply late after a count request", 1, regRecordCount, 0, measFrame(196, 1, 1), ""},
        {"count reply late after a live request", 1, regLive3L1N, 0, handshakeReply(1, 3, 2, 12),
         ""},
        {"count reply late after a record request", 1, regRecord, 1, handshakeReply(1, 3, 2, 12),
         ""},
        {"count during a download", 1, regRecordCount, 1, handshakeReply(1, 3, 2, 3), "count"},
        {"stored record while downloading", 1, regRecord, 1, measFrame(196, 1, 2), "record"},
        {"stored record after the download stopped", 1, regRecord, 0, measFrame(196, 1, 3), "live"},
        {"live four-wire", 1, regLive3L1N, 0, measFrame(196, 1, 4), "live"},
        {"live three-wire", 1, regLive3L, 0, measFrame(196, 1, 5), "live"},
        {"live reply even before the handshake", 0, regLive3L, 0, measFrame(196, 1, 6), "live"},
        {"handshake reply once connected", 1, regHandshake, 0, handshakeReply(), ""},
        {"handshake reply with another word once connected", 1, regHandshake, 0,
         handshakeReply(1, 3, 2, 12), ""},
        {"live frame from another address", 1, regLive3L1N, 0, measFrame(196, 2, 7), ""},
        {"count from another address", 1, regRecordCount, 0, handshakeReply(2), ""},
        {"short frame with a good CRC", 1, regLive3L1N, 0, measFrame(100, 1, 8), ""},
        {"unknown register", 1, 6, 0, measFrame(196, 1, 9), ""},
        {"no request yet", 1, 0, 0, measFrame(196, 1, 10), ""},
        {"196 bytes accepted", 1, regLive3L1N, 0, measFrame(196, 1, 11), "live"},
        {"197-byte burst dropped", 1, regLive3L1N, 0, measFrame(197, 1, 12), ""},
        {"bad CRC dropped", 1, regLive3L1N, 0, badCrc, ""},
        {"single byte dropped", 1, regLive3L1N, 0, Bytes{0x01}, ""},
        {"empty burst dropped", 1, regLive3L1N, 0, Bytes{}, ""},
        {"bare CRC of nothing", 1, regRecordCount, 0, Bytes{0xFF, 0xFF}, ""},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        consumer.calls.clear();
        link.st.Connected = c.connected;
        link.SendDat(1, 3, 0, static_cast<std::uint8_t>(c.lastReg), 0, 0);
        link.st.Downloading = c.downloading;
        comm.receive(c.reply);
        if (*c.consumer)
            EXPECT_EQ(consumer.calls, std::vector<std::string>{c.consumer});
        else
            EXPECT_TRUE(consumer.calls.empty());
    }
}

// One request gives at most one reading: what the line repeats is counted, never handed on. A
// live frame like a recent reading waits until its request closes (the next request): a
// different frame before then is the answer; otherwise it is the answer of a steady instrument.
TEST_F(LinkTest, EachLiveRequestGivesOneReadingAndCopiesAreCounted) {
    connect();
    const Bytes count = handshakeReply(1, 3, 2, 12);
    const struct {
        const char* name;
        int reg;  // the request sent before the frames
        std::vector<Bytes> frames;
        std::vector<std::string> taken;  // once the request closed
        int copies;
    } cases[] = {
        {"live reply then its copy",
         regLive3L1N,
         {measFrame(196, 1, 1), measFrame(196, 1, 1)},
         {"live"},
         1},
        {"another frame of the shape after the answer",
         regLive3L1N,
         {measFrame(196, 1, 2), measFrame(196, 1, 3)},
         {"live"},
         1},
        {"a late copy of an earlier live reply before this request's own",
         regLive3L1N,
         {measFrame(196, 1, 2), measFrame(196, 1, 4)},
         {"live"},
         1},
        {"a steady instrument: the same reading again",
         regLive3L1N,
         {measFrame(196, 1, 4)},
         {"live"},
         0},
        {"a steady instrument whose answer is copied",
         regLive3L1N,
         {measFrame(196, 1, 4), measFrame(196, 1, 4)},
         {"live"},
         1},
        {"a copy of an earlier reply, then this request's own, in three-wire",
         regLive3L,
         {measFrame(196, 1, 2), measFrame(196, 1, 5)},
         {"live"},
         1},
        {"count reply then its copy", regRecordCount, {count, count}, {"count"}, 1},
        {"the same count again to a new request", regRecordCount, {count}, {"count"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        consumer.calls.clear();
        const int before = link.counts().copiesDropped;
        const int replies = link.counts().replies;
        link.SendDat(1, 3, 0, static_cast<std::uint8_t>(c.reg), 0, 0);
        for (const Bytes& frame : c.frames) comm.receive(frame);
        clock.time = clock.time.addMSecs(700);
        link.closeRequest();
        EXPECT_EQ(consumer.calls, c.taken);
        EXPECT_EQ(link.counts().copiesDropped - before, c.copies);
        EXPECT_EQ(link.counts().replies - replies, static_cast<int>(c.taken.size()));
    }
    // A held reading is told with the time it came.
    link.SendDat(1, 3, 0, regLive3L1N, 0, 0);
    consumer.calls.clear();
    comm.receive(measFrame(196, 1, 5));
    EXPECT_TRUE(consumer.calls.empty()) << "held";
    clock.time = clock.time.addMSecs(640);
    link.sendRecordCountRequest();
    EXPECT_EQ(consumer.calls, std::vector<std::string>{"live"});
    EXPECT_EQ(consumer.heldMs, 640);
}

// The count is asked right after the handshake's answer; a copy of that answer reads as a count
// of 0x4B50 records. It is dropped once, so the count that follows is taken; a genuine count of
// that many is taken when asked again.
TEST_F(LinkTest, ACopyOfTheHandshakeIsNoRecordCount) {
    const Bytes echo = handshakeReply();
    const struct {
        const char* name;
        std::vector<Bytes> afterConnecting;  // to the count request sent on connecting
        std::vector<Bytes> afterAskingAgain;
        int total;
    } cases[] = {
        {"copy, then the count", {echo, handshakeReply(1, 3, 2, 200)}, {}, 200},
        {"the count, then a late copy", {handshakeReply(1, 3, 2, 200), echo}, {}, 200},
        {"a genuine count of that many", {echo}, {echo}, HandshakeWord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener listener;
        FakeComm port;
        Link fresh(port, listener);
        listener.link = &fresh;
        int total = -1;
        const auto deliver = [&](const std::vector<Bytes>& frames) {
            for (const Bytes& frame : frames) {
                const std::size_t before = listener.calls.size();
                port.receive(frame);
                if (listener.calls.size() > before) total = frame[3] * 256 + frame[4];
            }
        };
        fresh.ComFindTimer();
        port.receive(handshakeReply());
        ASSERT_EQ(fresh.st.LastRegAddr, regRecordCount);
        deliver(c.afterConnecting);
        fresh.sendRecordCountRequest();
        deliver(c.afterAskingAgain);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(fresh.counts().copiesDropped, 1);
    }
}

TEST_F(LinkTest, ReceiveZeroesTheBufferAndKeepsOnlyTheNewBytes) {
    link.st.Connected = 1;
    link.st.LastRegAddr = regRecordCount;
    comm.receive(measFrame());
    EXPECT_EQ(link.st.RecData[4], 0x0C);
    EXPECT_NE(link.st.RecData[194] | link.st.RecData[195], 0);
    comm.receive(handshakeReply(1, 3, 2, 0x0102));
    EXPECT_EQ(link.st.RecData[3], 1);
    EXPECT_EQ(link.st.RecData[4], 2);
    for (size_t i = 7; i < link.st.RecData.size(); ++i) ASSERT_EQ(link.st.RecData[i], 0) << i;
    comm.receive(measFrame(197));
    for (std::uint8_t byte : link.st.RecData) ASSERT_EQ(byte, 0);
}

TEST_F(LinkTest, HandshakeAcceptedConnectsAndAsksForTheRecordCount) {
    link.ComFindTimer();
    ASSERT_EQ(comm.registers(), std::vector<int>{regHandshake});
    EXPECT_EQ(comm.written[0], (Bytes{0x01, 0x03, 0x00, 0x01, 0x4B, 0x50, 0x22, 0xC6}));
    comm.receive(handshakeReply());
    EXPECT_EQ(link.st.Connected, 1);
    EXPECT_EQ(edit2(), " Connected");
    EXPECT_EQ(comm.registers(), (std::vector<int>{regHandshake, regRecordCount}));
    EXPECT_TRUE(link.comunication.enabled());
    EXPECT_EQ(portHint(), "/dev/fake");
    EXPECT_TRUE(consumer.calls.empty());
}

TEST_F(LinkTest, HandshakeRejectedWhenAnyTestFails) {
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"other address", handshakeReply(2)},
        {"other function", handshakeReply(1, 4)},
        {"byte count 3", handshakeReply(1, 3, 3)},
        {"other word", handshakeReply(1, 3, 2, HandshakeWord + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.ComFindTimer();
        comm.receive(c.reply);
        EXPECT_EQ(link.st.Connected, 0);
        EXPECT_EQ(edit2(), " Unconnect");
        EXPECT_FALSE(link.comunication.enabled());
        EXPECT_EQ(comm.registers().back(), regHandshake);
    }
}

TEST_F(LinkTest, OnceConnectedAHandshakeShapedReplyChangesNothing) {
    connect();
    link.SendDat(1, 3, 0, regHandshake, 0x4B, 0x50);
    const PortNote note = link.portNote();
    comm.receive(handshakeReply());
    EXPECT_EQ(link.health(), LinkHealth::Connected);
    EXPECT_EQ(link.portNote(), note);
    EXPECT_EQ(comm.written.size(), 1u);
    EXPECT_TRUE(consumer.calls.empty());
}

TEST_F(LinkTest, ScanWalksSixteenSlotsAndWraps) {
    comm.devicePresent = false;  // no port answers, nothing opens
    QStringList boxes;
    for (int tick = 0; tick < 18; ++tick) {
        link.ComFindTimer();
        boxes << edit1();
        ASSERT_GE(link.st.ScanComNum, 1);
        ASSERT_LE(link.st.ScanComNum, 16);
    }
    QStringList names, shown;
    for (int n = 1; n <= 16; ++n) {
        names << (n < 10 ? QString("COM%1").arg(n) : QString("//./COM%1").arg(n));
        shown << QString(" COM%1").arg(n);
    }
    names << "COM1"
          << "COM2";
    shown << " COM1"
          << " COM2";
    EXPECT_EQ(comm.opened, names);
    EXPECT_EQ(boxes, shown);
    EXPECT_EQ(edit2(), " Unconnect");
    EXPECT_TRUE(comm.written.empty());
}

TEST_F(LinkTest, EachProbeClosesThePreviousPortFirst) {
    link.ComFindTimer();
    link.ComFindTimer();
    EXPECT_EQ(comm.closes, 1);
    EXPECT_EQ(comm.registers(), (std::vector<int>{regHandshake, regHandshake}));
}

TEST_F(LinkTest, ConnectedScanTickSwitchesTheScanOff) {
    link.st.ScanComNum = 12;
    link.ComFindTimer();
    EXPECT_EQ(comm.opened.back(), "//./COM12");
    comm.receive(handshakeReply());
    const int opens = comm.opened.size();
    link.ComFindTimer();
    EXPECT_FALSE(link.ComFind.enabled());
    EXPECT_EQ(comm.opened.size(), opens);
    EXPECT_TRUE(comm.open);  // the port that answered stays open
}

TEST_F(LinkTest, PollSendsNothingUntilAWiringIsChosen) {
    connect();
    for (int tick = 0; tick < 4; ++tick) link.comunicationTimer();
    EXPECT_TRUE(comm.written.empty());
    EXPECT_EQ(link.st.PollStep, psIdle);
}

TEST_F(LinkTest, PollAlternatesCountAndLiveOfTheWiringOrAsksLiveOnly) {
    const struct {
        std::int32_t wiring;
        std::uint8_t firstStep;
        bool pollsRecordCount;
        std::vector<int> registers;
    } cases[] = {
        {MeasFrame::wiring3L1N, psLive3L1N, true, {4, 2, 4, 2, 4}},
        {MeasFrame::wiring3L, psLive3L, true, {5, 2, 5, 2, 5}},
        {MeasFrame::wiring3L1N, psLive3L1N, false, {4, 4, 4, 4, 4}},
        {MeasFrame::wiring3L, psLive3L, false, {5, 5, 5, 5, 5}},
    };
    connect();
    for (const auto& c : cases) {
        comm.written.clear();
        link.pollsRecordCount = c.pollsRecordCount;
        link.st.WiringMode = c.wiring;
        link.st.PollStep = c.firstStep;
        for (int tick = 0; tick < 5; ++tick) link.comunicationTimer();
        EXPECT_EQ(comm.registers(), c.registers);
    }
}

// The held port fails: the link says so, and the scan looks for the
// instrument again, that device first, until it answers as before.
TEST_F(LinkTest, ALostPortIsToldAndFoundAgainWhereTheProgramWas) {
    link.st.ScanComNum = 3;
    link.ComFindTimer();
    comm.receive(handshakeReply());
    EXPECT_EQ(comm.first, "/dev/fake") << "named while it is there";
    link.ComFindTimer();
    link.st.WiringMode = MeasFrame::wiring3L;
    link.st.PollStep = psLive3L;
    link.comunicationTimer();
    comm.written.clear();

    comm.lose();
    EXPECT_EQ(link.health(), LinkHealth::Lost);
    EXPECT_EQ(link.st.Connected, 0);
    EXPECT_EQ(edit2(), " Unconnect");
    EXPECT_EQ(portHint(), "/dev/fake was lost at 14:03:21");
    EXPECT_EQ(consumer.calls, std::vector<std::string>{"lost"});
    EXPECT_FALSE(link.comunication.enabled());
    EXPECT_FALSE(link.silenceWatch.enabled());
    EXPECT_TRUE(link.ComFind.enabled());
    comm.lose();  // a second report of the same loss changes nothing
    EXPECT_EQ(consumer.calls.size(), 1u);

    comm.devicePresent = false;  // unplugged
    link.ComFindTimer();
    link.ComFindTimer();
    EXPECT_EQ(comm.opened.mid(comm.opened.size() - 2), (QStringList{"COM1", "COM2"}));
    EXPECT_EQ(portHint(), "/dev/fake was lost at 14:03:21") << "the probes keep the reason";
    comm.devicePresent = true;
    comm.firstBack = true;  // plugged in again
    link.ComFindTimer();
    EXPECT_EQ(comm.opened.back(), "COM1") << "the lost device is tried at once";
    comm.receive(handshakeReply());
    EXPECT_EQ(link.health(), LinkHealth::Connected);
    EXPECT_EQ(edit2(), " Connected");
    EXPECT_EQ(portHint(), "/dev/fake");
    EXPECT_TRUE(link.comunication.enabled());
    link.comunicationTimer();
    link.comunicationTimer();
    EXPECT_EQ(comm.registers(),
              (std::vector<int>{regHandshake, regRecordCount, regRecordCount, regLive3L}))
        << "the record total is asked for, and the chosen wiring polled";
}

TEST_F(LinkTest, FoundAgainInTheRecordsViewThePollStaysStopped) {
    connect();
    link.st.OnlineMode = 0;
    link.comunication.setEnabled(false);
    comm.lose();
    link.ComFindTimer();
    comm.receive(handshakeReply());
    EXPECT_EQ(edit2(), " Connected");
    EXPECT_FALSE(link.comunication.enabled());
}

TEST_F(LinkTest, ProbeErrorsWhileSearchingAreNoLoss) {
    link.ComFindTimer();
    comm.lose();
    EXPECT_EQ(link.health(), LinkHealth::Searching);
    EXPECT_TRUE(consumer.calls.empty());
    EXPECT_EQ(portHint(), "/dev/fake");
    // A probe that fails for a reason of its own says it, as a port that cannot be opened does.
    link.ComFindTimer();
    comm.openError = QStringLiteral(
        "tcp://127.0.0.1:4001: sent more than 4096 bytes to one "
        "request; cut off");
    comm.lose();
    EXPECT_EQ(link.health(), LinkHealth::Searching);
    EXPECT_EQ(portHint(), comm.openError);
}

// The instrument switched off: the port stays open, the poll gets no reply.
TEST_F(LinkTest, SilentInstrumentIsToldUntilItsNextValidReply) {
    connect();
    link.st.PollStep = psLive3L1N;
    link.comunicationTimer();
    ASSERT_TRUE(link.silenceWatch.enabled()) << "the poll asked";
    EXPECT_EQ(link.silenceWatch.interval(), 5000);
    comm.receive(measFrame());
    clock.time = clock.time.addSecs(7);
    Bytes spoilt = measFrame();
    spoilt[20] ^= 1;
    comm.receive(spoilt);  // fails its check: no sign of life
    link.silenceWatchTimer();
    EXPECT_EQ(link.health(), LinkHealth::Silent);
    EXPECT_EQ(edit2(), " Unconnect");
    EXPECT_EQ(portHint(), "no reply from /dev/fake since 14:03:21");
    EXPECT_EQ(link.st.Connected, 1);
    EXPECT_TRUE(comm.open);

    link.comunicationTimer();  // asks for the record count
    comm.receive(handshakeReply(1, 3, 2, 12));
    EXPECT_EQ(link.health(), LinkHealth::Connected);
    EXPECT_EQ(edit2(), " Connected");
    EXPECT_EQ(portHint(), "/dev/fake");
}

TEST_F(LinkTest, NoSilenceWhileThePollIsStopped) {
    connect();
    link.silenceWatchTimer();  // no wiring chosen: nothing was asked
    link.st.PollStep = psLive3L1N;
    link.comunicationTimer();
    link.comunication.setEnabled(false);  // the records view
    link.silenceWatchTimer();
    EXPECT_EQ(link.health(), LinkHealth::Connected);
    EXPECT_FALSE(link.silenceWatch.enabled());
}

}  // namespace
