// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument session: what each reply that came after each request reaches, and what
// a live reading carries.

#include <gtest/gtest.h>

#include "protocol/FrameEncoder.h"
#include "protocol/RequestFrame.h"
#include "session/InstrumentSession.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestClock.h"

namespace {

struct Told {
    int live = 0, panel = 0, totals = 0, filed = 0;
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Told& t) {
    return os << "live " << t.live << ", panel " << t.panel << ", totals " << t.totals << ", filed "
              << t.filed;
}

class SessionTest : public ::testing::Test {
  protected:
    SessionTest() {
        session.link.setClock(linkClock);
        session.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(14, 3, 21)); };
        QObject::connect(&session, &InstrumentSession::liveReading, [this](const LiveReading& r) {
            ++told.live;
            last = r;
        });
        QObject::connect(&session, &InstrumentSession::panelReply, [this] { ++told.panel; });
        QObject::connect(&session, &InstrumentSession::recordTotal, [this](int) { ++told.totals; });
        QObject::connect(&session, &InstrumentSession::recordFiled, [this](int) { ++told.filed; });
        session.grid.initgrid();
        session.link.ComFindTimer();
        comm.receive(wordFrame(HandshakeWord));
        told = {};
    }

    FakeComm comm;
    InstrumentSession session{comm};
    TestClock linkClock;
    Sim::InstrumentModel model;
    Told told;
    LiveReading last;
};

// Only a reply that can answer the request it follows reaches anyone, and only a reply to a
// live request is a reading; the panel still shows a stored record that came after its download.
TEST_F(SessionTest, EachReplyReachesOnlyWhatItsRequestAllows) {
    Frame foreign = model.liveFrame(MeasFrame::wiring3L1N, 0);
    foreign[0] = 2;
    sealFrame(foreign);
    const Frame live = model.liveFrame(MeasFrame::wiring3L1N, 0);
    Frame shortFrame(live.begin(), live.begin() + 60);
    sealFrame(shortFrame);
    Frame spoilt = model.liveFrame(MeasFrame::wiring3L1N, 0);
    spoilt[40] ^= 1;

    const struct {
        const char* name;
        int reg;
        Frame reply;
        Told expected;
        ReplyCounts counts;  // of this reply alone
    } cases[] = {
        {"live reply to a live request",
         regLive3L1N,
         model.liveFrame(MeasFrame::wiring3L1N, 0),
         {1, 1, 0, 0},
         {1, 0, 0}},
        {"count reply to a count request", regRecordCount, wordFrame(20), {0, 0, 1, 0}, {1, 0, 0}},
        {"stored record after its download ended",
         regRecord,
         model.recordFrame(1),
         {0, 1, 0, 0},
         {1, 0, 0}},
        {"count reply late after a live request", regLive3L, wordFrame(20), {}, {0, 1, 0}},
        {"live reply late after a count request",
         regRecordCount,
         model.liveFrame(MeasFrame::wiring3L1N, 0),
         {},
         {0, 1, 0}},
        {"short frame with a good CRC", regLive3L1N, shortFrame, {}, {0, 1, 0}},
        {"frame from another address", regLive3L1N, foreign, {}, {0, 1, 0}},
        {"spoilt frame", regLive3L1N, spoilt, {}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        told = {};
        const ReplyCounts before = session.link.counts();
        session.link.SendDat(1, 3, 0, static_cast<std::uint8_t>(c.reg), 0, 0);
        comm.receive(c.reply);
        EXPECT_EQ(told, c.expected);
        const ReplyCounts after = session.link.counts();
        EXPECT_EQ(after.replies - before.replies, c.counts.replies);
        EXPECT_EQ(after.droppedByShape - before.droppedByShape, c.counts.droppedByShape);
        EXPECT_EQ(after.badCrc - before.badCrc, c.counts.badCrc);
    }
    EXPECT_EQ(session.counts().droppedByShape, 4);
}

TEST_F(SessionTest, ALiveReadingCarriesItsReadingsTimeWiringAndPort) {
    session.chooseWiring(MeasFrame::wiring3L);
    session.link.comunicationTimer();  // the wiring's live request
    const Frame reply = model.liveFrame(MeasFrame::wiring3L, 5);
    comm.receive(reply);
    ASSERT_EQ(told.live, 1);
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), last.frame.begin()));
    EXPECT_EQ(last.readings.wiring, MeasFrame::wiring3L);
    EXPECT_EQ(last.receivedAt, QDateTime(QDate(2026, 12, 16), QTime(14, 3, 21)));
    EXPECT_EQ(last.port, "/dev/fake");
}

// Every signal carries what it tells, so that no front end reads the link's buffer: each step
// of a session, the signal it gives and its payload.
TEST_F(SessionTest, SignalsCarryTheirData) {
    std::vector<std::string> heard;
    RecBuffer panel{};
    int total = -1, filedNo = 0;
    NumericReply filedReadings;
    RecBuffer filedFrame{};
    QString news;
    PortNote healthNote;
    LinkHealth health = LinkHealth::Searching;
    QObject::connect(&session, &InstrumentSession::panelReply, [&](const RecBuffer& frame) {
        heard.push_back("panel");
        panel = frame;
    });
    QObject::connect(&session, &InstrumentSession::liveReading, [&] { heard.push_back("live"); });
    QObject::connect(&session, &InstrumentSession::recordTotal, [&](int t) {
        heard.push_back("total");
        total = t;
    });
    QObject::connect(&session, &InstrumentSession::recordFiled,
                     [&](int n, const NumericReply& readings, const RecBuffer& frame) {
                         heard.push_back("filed");
                         filedNo = n;
                         filedReadings = readings;
                         filedFrame = frame;
                     });
    QObject::connect(&session, &InstrumentSession::downloadNews,
                     [&](DownloadNews, const QString& message) {
                         heard.push_back("news");
                         news = message;
                     });
    QObject::connect(&session, &InstrumentSession::healthChanged,
                     [&](LinkHealth, LinkHealth now, const PortNote& note) {
                         heard.push_back("health");
                         health = now;
                         healthNote = note;
                     });
    auto equal = [](const RecBuffer& buffer, const Frame& frame) {
        return std::equal(frame.begin(), frame.end(), buffer.begin());
    };

    session.chooseWiring(MeasFrame::wiring3L1N);
    session.link.comunicationTimer();
    const Frame live = model.liveFrame(MeasFrame::wiring3L1N, 3);
    comm.receive(live);
    EXPECT_EQ(heard, (std::vector<std::string>{"panel", "live"}));
    EXPECT_TRUE(equal(panel, live));
    EXPECT_EQ(last.readings.value, decodeReply(panel).value);

    heard.clear();
    session.showRecords();
    session.download.Readdataone();
    comm.receive(wordFrame(2));
    EXPECT_EQ(heard, std::vector<std::string>{"total"});
    EXPECT_EQ(total, 2);

    heard.clear();
    session.download.senddataoneTimer();
    comm.receive(model.recordFrame(1));
    EXPECT_EQ(heard, (std::vector<std::string>{"filed", "news"}));
    EXPECT_EQ(filedNo, 1);
    EXPECT_TRUE(equal(filedFrame, model.recordFrame(1)));
    EXPECT_EQ(filedReadings.value, decodeReply(filedFrame).value);
    EXPECT_EQ(news, "NO 2 Downloading...Please do not close.");

    heard.clear();
    linkClock.time = QTime(9, 30, 5);
    comm.lose();
    EXPECT_EQ(heard, (std::vector<std::string>{"news", "health"}));
    EXPECT_EQ(news, "Not finished downloading, please download again 1 of 2 records kept.");
    EXPECT_EQ(health, LinkHealth::Lost);
    EXPECT_EQ(healthNote.kind, PortNote::Kind::lost);
    EXPECT_EQ(healthNote.since, "09:30:05");
    EXPECT_EQ(healthNote.device, "/dev/fake");
}

}  // namespace

// The live readings stop when the records view is chosen or the instrument is lost or silent;
// a wiring choice, a page change or a reply that comes back are no stop.
TEST(SessionLiveStops, AreToldOncePerStop) {
    FakeComm comm;
    InstrumentSession session{comm};
    const TestClock clock;
    session.link.setClock(clock);
    int stops = 0;
    QObject::connect(&session, &InstrumentSession::liveStopped, [&] { ++stops; });
    session.link.ComFindTimer();
    comm.receive(wordFrame(HandshakeWord));
    session.chooseWiring(MeasFrame::wiring3L1N);
    session.showLive();
    EXPECT_EQ(stops, 0);
    session.showRecords();
    session.showRecords();
    EXPECT_EQ(stops, 1) << "the records view";
    session.chooseWiring(MeasFrame::wiring3L);
    session.link.silenceWatchTimer();
    EXPECT_EQ(stops, 2) << "silent";
    session.link.comunicationTimer();
    comm.receive(Sim::InstrumentModel().liveFrame(MeasFrame::wiring3L, 0));  // answers again
    EXPECT_EQ(session.link.health(), LinkHealth::Connected);
    EXPECT_EQ(stops, 2);
    comm.lose();
    EXPECT_EQ(stops, 3) << "lost";
}
