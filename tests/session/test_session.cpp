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
        session.link.Pause = [](int) {};
        session.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(14, 3, 21)); };
        QObject::connect(&session, &InstrumentSession::liveReading, [this](const LiveReading& r) {
            ++told.live;
            last = r;
        });
        QObject::connect(&session, &InstrumentSession::panelReply, [this] { ++told.panel; });
        QObject::connect(&session, &InstrumentSession::recordTotal, [this](int) { ++told.totals; });
        QObject::connect(&session, &InstrumentSession::recordFiled,
                         [this](int, const RecBuffer&) { ++told.filed; });
        session.grid.initgrid();
        session.link.ComFindTimer();
        comm.receive(wordFrame(HandshakeWord));
        told = {};
    }

    FakeComm comm;
    InstrumentSession session{comm};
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

}  // namespace
