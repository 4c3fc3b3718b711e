// SPDX-License-Identifier: GPL-3.0-or-later
// The record download against a fake serial component, timers driven by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "protocol/FrameEncoder.h"
#include "protocol/RequestFrame.h"
#include "records/RecordDownload.h"
#include "session/InstrumentSession.h"
#include "session/SessionTexts.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestClock.h"

namespace {

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() {
        link.setClock(clock);
        QObject::connect(&session, &InstrumentSession::downloadNews,
                         [this](DownloadNews, const QString& text) { message = text; });
        grid.initgrid();
        link.ComFindTimer();
        comm.receive(withCrc({1, 3, 2, 0x4B, 0x50}));
        link.st.OnlineMode = 0;  // records view
        link.comunication.setEnabled(false);
        comm.written.clear();
    }

    // Answers the request last written, as the instrument would.
    void answer() {
        const FakeComm::Bytes& request = comm.written.back();
        comm.receive(*model.answer(request.data(), request.size()));
    }
    int lastRecordAsked() const {
        const FakeComm::Bytes& request = comm.written.back();
        return request[3] == regRecord ? request[4] * 256 + request[5] : -1;
    }

    QString total() const { return SessionText::recordTotal(download, link.st); }

    Sim::InstrumentModel model{{3, 7, 1}};
    FakeComm comm;
    InstrumentSession session{comm};
    Link& link = session.link;
    RecordGridModel& grid = session.grid;
    RecordDownload& download = session.download;
    TestClock clock;
    MessageLine message;  // as the window's message line is told
};

TEST_F(DownloadTest, ThreeRecordsWithProgressThenSuccess) {
    link.comunication.setEnabled(true);
    download.Readdataone();
    EXPECT_FALSE(link.comunication.enabled());
    EXPECT_EQ(comm.registers(), std::vector<int>{regRecordCount});
    answer();
    EXPECT_EQ(total(), " 3");
    EXPECT_TRUE(download.senddataone.enabled());
    EXPECT_FALSE(download.Readdata.enabled()) << "no retry of record 1 before it is asked for";
    download.senddataoneTimer();
    EXPECT_FALSE(download.senddataone.enabled());
    QStringList messages;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(lastRecordAsked(), n);
        answer();
        messages << message;
    }
    EXPECT_EQ(messages,
              QStringList({"NO 2 Downloading...Please do not close.",
                           "NO 3 Downloading...Please do not close.", "Download successful."}));
    EXPECT_EQ(link.st.Downloading, 0);
    EXPECT_FALSE(download.Readdata.enabled());
    EXPECT_EQ(grid.grid().rowCount(), 41);
    EXPECT_EQ(grid.grid().text(1, 27), "NO:3");
}

TEST_F(DownloadTest, NoRecordsResetsTheGrid) {
    Sim::InstrumentModel empty{{0, 1, 1}};
    download.Readdataone();
    comm.receive(empty.countFrame(0));
    EXPECT_EQ(total(), " 0");
    EXPECT_EQ(message, "  ");
    EXPECT_EQ(link.st.Downloading, 0);
    EXPECT_EQ(grid.grid().rowCount(), 14);
    EXPECT_FALSE(download.senddataone.enabled());
}

TEST_F(DownloadTest, LostRepliesAreAskedForAgain) {
    download.Readdataone();
    download.ReaddataTimer();  // the count reply was lost
    EXPECT_EQ(comm.registers(), (std::vector<int>{regRecordCount, regRecordCount}));
    answer();
    download.senddataoneTimer();
    download.ReaddataTimer();  // record 1's reply was lost
    EXPECT_EQ(lastRecordAsked(), 1);
    answer();
    const size_t sent = comm.written.size();
    message.clear();
    download.ReaddataTimer();  // record 2's reply was lost
    EXPECT_EQ(comm.written.size(), sent + 1);
    EXPECT_EQ(lastRecordAsked(), 2);
    EXPECT_EQ(message, "NO 2 Downloading...Please do not close.");
    answer();
    answer();
    EXPECT_EQ(message, "Download successful. 3 requests repeated.");
    EXPECT_EQ(download.repeatedRequests(), 3);
    download.ReaddataTimer();
    EXPECT_EQ(lastRecordAsked(), 3) << "nothing more is asked once done";
}

// Replies carry no record number: a copy of record n that comes after record
// n + 1 was asked for must not be filed as record n + 1.
TEST_F(DownloadTest, StaleCopiesOfThePreviousRecordAreNotFiledUnderTheNext) {
    struct Case {
        const char* name;
        int copies;   // of record 1, arriving after record 2 was asked for
        int retries;  // of record 1's request
    } cases[] = {
        {"duplicate", 1, 0},
        {"the retry's answer and its duplicate", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        download.Readdataone();
        answer();
        download.senddataoneTimer();
        if (c.copies == 2)
            download.ReaddataTimer();  // record 1 asked twice: up to 3 copies may come
        answer();
        ASSERT_EQ(lastRecordAsked(), 2);
        const size_t sent = comm.written.size();
        for (int i = 0; i < c.copies; ++i) comm.receive(model.recordFrame(1));
        EXPECT_EQ(link.st.RecordNo, 2) << "the copy is not taken for record 2";
        EXPECT_EQ(comm.written.size(), sent) << "nor asked for again: its answer is on its way";
        EXPECT_GE(download.Readdata.interval(), 214)
            << "asked again only once the line was quiet for an answer's time";
        // A reply like no record filed can only be record 2's: filed without a second answer.
        answer();
        EXPECT_EQ(lastRecordAsked(), 3);
        answer();
        EXPECT_EQ(message, DownloadText::successful(c.retries));
        ProgramState st;
        RecordGrid expected{st};
        expected.initgrid();
        layOutRecords(st, expected, model, 3);
        ASSERT_EQ(grid.grid().rowCount(), expected.rowCount());
        for (int r = 0; r < expected.rowCount(); ++r)
            for (int col = 0; col < RecordGrid::kColumns; ++col)
                ASSERT_EQ(grid.grid().text(col, r), expected.text(col, r)) << col << "," << r;
    }
}

// A record holding the same readings as the one before may be a late copy of it: it is taken
// once the answer to a request sent on a quiet line, with every earlier request answered,
// agrees. A second frame after one request is no second answer.
TEST_F(DownloadTest, ARecordLikeAnEarlierOneIsTakenOnceAnAnswerOnAQuietLineAgrees) {
    download.Readdataone();
    answer();
    download.senddataoneTimer();
    answer();
    const Sim::Frame same = model.recordFrame(1);  // record 2 holds the same readings
    comm.receive(same);                            // may be record 1's copy
    comm.receive(same);                            // after the same request: a copy
    EXPECT_EQ(link.st.RecordNo, 2);
    EXPECT_EQ(lastRecordAsked(), 2);
    EXPECT_EQ(comm.written.size(), 3u) << "the count, record 1 and record 2, once";
    for (int tick = 0; tick < 2; ++tick) {  // the first finds the copy came meanwhile
        clock.time = clock.time.addMSecs(download.Readdata.interval());
        download.ReaddataTimer();
    }
    EXPECT_EQ(comm.written.size(), 4u) << "asked again once the line was quiet";
    comm.receive(same);
    EXPECT_EQ(link.st.RecordNo, 3);
    answer();
    EXPECT_EQ(message, "Download successful. 1 request repeated.");
    EXPECT_EQ(grid.grid().text(2, 16), grid.grid().text(2, 3)) << "record 2 is record 1's twin";
}

// The automatic wait follows the latest answers: one slow exchange raises it, quick answers
// bring it back down; each retry of one record waits twice as long as the one before, up to
// 2 s. A retry never cuts across an answer on its way.
TEST_F(DownloadTest, TheAutomaticWaitFollowsTheLatestAnswersAndGrowsAtEachRetry) {
    model = Sim::InstrumentModel{{20, 7, 1}};
    download.setRetryAfter(RecordDownload::kAutoRetry);
    const int quick = download.Readdata.interval();
    EXPECT_GE(quick, 20) << "never before a first byte can come back";
    EXPECT_LT(quick, 100);
    download.Readdataone();
    answer();
    download.senddataoneTimer();
    const auto answerAfter = [&](int firstByteMs) {
        clock.time = clock.time.addMSecs(9 + firstByteMs + 205);  // request, wait, reply
        answer();
    };
    answerAfter(600);  // one slow exchange
    const int slow = download.Readdata.interval();
    EXPECT_GE(slow, 1200);
    EXPECT_LE(slow, 2000);
    std::vector<int> waits;
    for (int n = 0; n < 8; ++n) {
        answerAfter(5);
        waits.push_back(download.Readdata.interval());
    }
    EXPECT_EQ(waits.back(), quick) << "back down once the slow answer is no longer recent";
    EXPECT_EQ(waits.front(), slow) << "not at once";

    // A silent instrument: each retry later than the one before, up to 2 s.
    std::vector<int> retries{download.Readdata.interval()};
    while (retries.back() < 2000 && retries.size() < 10) {
        download.ReaddataTimer();
        retries.push_back(download.Readdata.interval());
    }
    EXPECT_TRUE(std::is_sorted(retries.begin(), retries.end()));
    EXPECT_EQ(std::adjacent_find(retries.begin(), retries.end()), retries.end()) << "each longer";
    EXPECT_EQ(retries.back(), 2000);

    // Bytes are coming in: no request now; a line that never falls quiet is asked all the same.
    const size_t sent = comm.written.size();
    comm.receiving = true;
    download.ReaddataTimer();
    EXPECT_EQ(comm.written.size(), sent);
    for (int tick = 0; tick < 6; ++tick) download.ReaddataTimer();
    EXPECT_EQ(comm.written.size(), sent + 1);
    comm.receiving = false;
}

TEST_F(DownloadTest, RepliesOfTheWrongShapeAreNotTaken) {
    download.Readdataone();
    comm.receive(model.recordFrame(2));  // a late measurement reply
    EXPECT_TRUE(download.countPending());
    EXPECT_EQ(link.st.RecordTotal, 0);
    answer();
    download.senddataoneTimer();
    comm.receive(model.countFrame(3));  // a repeated count reply
    Sim::Frame otherAddress = model.recordFrame(1);
    otherAddress[0] = 2;
    comm.receive(withCrc({otherAddress.begin(), otherAddress.end() - 2}));
    EXPECT_EQ(link.st.RecordNo, 1);
    answer();
    EXPECT_EQ(link.st.RecordNo, 2);
}

// A late copy of the handshake's echo has the count's shape and reads as 19280 records.
TEST_F(DownloadTest, ATotalLikeTheHandshakeWordIsTakenOnlyWhenToldTwice) {
    download.Readdataone();
    comm.receive(model.countFrame(HandshakeWord));  // the echo's late copy
    EXPECT_TRUE(download.countPending());
    EXPECT_EQ(comm.registers().back(), regRecordCount) << "asked again";
    answer();
    EXPECT_EQ(link.st.RecordTotal, 3);
    EXPECT_FALSE(download.countPending());
}

// A lost port ends the download; the grid keeps only the records of this download that came,
// not the blocks an earlier download left below them, and the message line says how many.
TEST_F(DownloadTest, ALostPortEndsTheDownloadAndKeepsOnlyWhatCame) {
    const struct {
        const char* name;
        int filed;  // before the port is lost
        int rows;
        const char* message;
    } cases[] = {
        {"while counting", 0, 14,
         "Not finished downloading, please download again 0 of 3 records kept."},
        {"after record 1", 1, 15,
         "Not finished downloading, please download again 1 of 3 records kept."},
        {"after record 2", 2, 28,
         "Not finished downloading, please download again 2 of 3 records kept."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeComm line;
        InstrumentSession lostSession{line};
        Link& lost = lostSession.link;
        lost.setClock(clock);
        RecordGridModel& lostGrid = lostSession.grid;
        RecordDownload& read = lostSession.download;
        MessageLine shown;
        QObject::connect(&lostSession, &InstrumentSession::downloadNews,
                         [&](DownloadNews, const QString& text) { shown = text; });
        lostGrid.initgrid();
        lost.ComFindTimer();
        line.receive(withCrc({1, 3, 2, 0x4B, 0x50}));
        lost.st.OnlineMode = 0;
        auto reply = [&] {
            const FakeComm::Bytes& request = line.written.back();
            line.receive(*model.answer(request.data(), request.size()));
        };
        // A whole download first, then a Read that the lost port ends.
        for (int download = 0; download < 2; ++download) {
            read.Readdataone();
            if (download == 1 && c.filed == 0) break;
            reply();
            read.senddataoneTimer();
            for (int n = 1; n <= (download == 0 ? 3 : c.filed); ++n) reply();
        }
        ASSERT_EQ(lost.st.Downloading, 1);
        line.lose();
        EXPECT_EQ(lost.st.Downloading, 0);
        EXPECT_FALSE(read.Readdata.enabled());
        EXPECT_EQ(shown, c.message);
        const RecordGrid& g = lostGrid.grid();
        EXPECT_EQ(g.rowCount(), c.rows);
        EXPECT_EQ(lostGrid.rowCount(), c.rows - 1);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(g.text(1, RecordGrid::baseRow(n)), n <= c.filed ? QString("NO:%1").arg(n)
                                                         : n == 1     ? QString(" ")
                                                                      : QString())
                << n;
        // Nothing of record 3 of the first download is stored, shown or not.
        EXPECT_EQ(g.text(2, RecordGrid::baseRow(3) + 1), QString());
    }
}

TEST_F(DownloadTest, ReadOnlyInTheRecordsViewWhileConnected) {
    link.st.OnlineMode = 1;
    download.Readdataone();
    EXPECT_TRUE(comm.written.empty());
    EXPECT_EQ(link.st.Downloading, 0);

    FakeComm other;
    InstrumentSession unconnected{other};
    unconnected.showRecords();
    unconnected.download.Readdataone();
    EXPECT_EQ(unconnected.state().Downloading, 0);
}

TEST_F(DownloadTest, ReadDuringADownloadStartsOver) {
    download.Readdataone();
    answer();
    download.senddataoneTimer();
    answer();
    answer();
    ASSERT_EQ(grid.grid().rowCount(), 28);
    download.Readdataone();
    EXPECT_EQ(link.st.RecordNo, 1);
    EXPECT_EQ(comm.registers().back(), regRecordCount);
    answer();
    download.senddataoneTimer();
    answer();
    EXPECT_EQ(grid.grid().rowCount(), 15);
    EXPECT_EQ(grid.rowCount(), 14);
}

TEST_F(DownloadTest, ClearOnlyInTheRecordsViewAndStopsADownload) {
    download.Readdataone();
    answer();
    download.senddataoneTimer();
    answer();
    link.st.OnlineMode = 1;
    download.cleardata();
    EXPECT_EQ(grid.grid().rowCount(), 15);
    link.st.OnlineMode = 0;
    download.cleardata();
    EXPECT_EQ(link.st.Downloading, 0);
    EXPECT_EQ(message, "  ");
    EXPECT_EQ(grid.grid().rowCount(), 14);
    EXPECT_EQ(grid.grid().text(1, 2), " ");
    // The reply of the stopped download no longer lands in the grid.
    answer();
    EXPECT_EQ(grid.grid().rowCount(), 14);
    EXPECT_EQ(grid.grid().text(1, 14), " ");
}

TEST_F(DownloadTest, LiveCountRepliesUpdateTheTotalOnly) {
    link.st.OnlineMode = 1;
    link.sendRecordCountRequest();
    answer();
    EXPECT_EQ(total(), " 3");
    EXPECT_EQ(link.st.RecordTotal, 3);
    EXPECT_FALSE(download.senddataone.enabled());
}

// A line between program and instrument that copies replies after any delay, holds some back
// past the retry, and slips in other devices' frames, in time order at 9600 baud.
class HostileLine {
  public:
    struct Faults {
        double copy = 0;  // chance that a reply comes twice
        int maxCopyDelayMs = 0;
        double late = 0;     // chance that a reply comes 1.5 to 2.6 s late
        double foreign = 0;  // chance of another device's frame before a reply
        int minCopyDelayMs = 0;
        int turnaroundMs = 5;  // from a request to its reply's first byte
        // Chance that the reply to the request two before surfaces again, staleDelayMs after
        // a reply, as an adapter's buffer can hand an old frame on.
        double stale = 0;
        int staleDelayMs = 0;
        // Busy for busyMs before every busyEvery-th reply; requests that come meanwhile are
        // dropped, or with `queue` answered after, in turn.
        int busyEvery = 0;
        int busyMs = 0;
        bool queue = false;
    };

    HostileLine(FakeComm& comm, TestClock& clock, const Sim::InstrumentModel& model, Faults faults,
                std::uint32_t seed, int retryAfterMs)
        : comm_(comm),
          clock_(clock),
          model_(model),
          faults_(faults),
          rng_(seed),
          answered_(comm.written.size()),
          retryAfter_(retryAfterMs),
          retryDue_(retryAfterMs) {}

    // The retry falls due a whole interval after the download starts its timer.
    void follow(RecordDownload& download) {
        download.Readdata.changed = [this, &download](bool on) {
            if (on) retryDue_ = now_ + download.Readdata.interval();
        };
    }

    // Answers what was written since, then hands over the next frame due, or runs the
    // retry when it falls due first. False when neither is there.
    bool step(RecordDownload& download) {
        retryAfter_ = download.Readdata.interval();
        answerNewRequests();
        if (download.senddataone.enabled()) {
            download.senddataoneTimer();
            return true;
        }
        const auto next = std::min_element(line_.begin(), line_.end());
        if (next == line_.end() || next->at > retryDue_) {
            if (!download.Readdata.enabled()) return next != line_.end() && deliver(next);
            setNow(retryDue_);
            retryDue_ = now_ + download.Readdata.interval();
            // A reply whose first byte has come is being received.
            comm_.receiving =
                next != line_.end() && next->at - static_cast<int>(next->bytes.size()) <= now_;
            download.ReaddataTimer();
            comm_.receiving = false;
            return true;
        }
        return deliver(next);
    }

  private:
    struct Delivery {
        int at;
        int order;
        FakeComm::Bytes bytes;
        bool operator<(const Delivery& o) const {
            return std::tie(at, order) < std::tie(o.at, o.order);
        }
    };

    void setNow(int ms) {
        now_ = ms;
        clock_.time = QTime(1, 0).addMSecs(ms);
    }
    bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(rng_) < p; }
    int between(int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng_); }
    void schedule(int at, FakeComm::Bytes bytes) {
        line_.push_back({at, order_++, std::move(bytes)});
    }

    void answerNewRequests() {
        for (; answered_ < comm_.written.size(); ++answered_) {
            retryDue_ = now_ + retryAfter_;
            const FakeComm::Bytes& request = comm_.written[answered_];
            const auto reply = model_.answer(request.data(), request.size());
            if (!reply) continue;
            // The instrument answers one request after the other.
            if (now_ < busyUntil_ && !faults_.queue) continue;
            int start = std::max(now_, freeAt_);
            if (faults_.busyEvery > 0 && ++replies_ % faults_.busyEvery == 0) {
                start += faults_.busyMs;
                busyUntil_ = start;
            }
            if (chance(faults_.foreign)) {
                Frame foreign = model_.recordFrame(static_cast<std::uint16_t>(between(1, 9)));
                foreign[0] = 2;
                sealFrame(foreign);
                schedule(now_ + 2, foreign);
            }
            // The request and the reply at 9600 baud, 10 bits a byte.
            const int airtime = (static_cast<int>(8 + reply->size()) * 10000 + 9599) / 9600;
            int at = start + faults_.turnaroundMs + airtime;
            freeAt_ = at;
            if (chance(faults_.late)) at += between(1500, 2600);
            schedule(at, *reply);
            if (sentBefore_.size() >= 2 && chance(faults_.stale))
                schedule(at + faults_.staleDelayMs, sentBefore_[sentBefore_.size() - 2]);
            sentBefore_.push_back(*reply);
            if (chance(faults_.copy))
                schedule(at + between(faults_.minCopyDelayMs,
                                      std::max(faults_.minCopyDelayMs, faults_.maxCopyDelayMs)),
                         *reply);
        }
    }

    bool deliver(std::vector<Delivery>::iterator next) {
        setNow(std::max(now_, next->at));
        const FakeComm::Bytes bytes = std::move(next->bytes);
        line_.erase(next);
        comm_.receive(bytes);
        return true;
    }

    FakeComm& comm_;
    TestClock& clock_;
    const Sim::InstrumentModel& model_;
    Faults faults_;
    std::mt19937 rng_;
    std::vector<Delivery> line_;
    std::size_t answered_;  // requests written before the line was laid are not answered
    int now_ = 0;
    int retryAfter_;
    int retryDue_;
    int order_ = 0;
    int freeAt_ = 0;     // when the instrument has sent its latest reply
    int busyUntil_ = 0;  // requests before then find it busy
    int replies_ = 0;
    std::vector<FakeComm::Bytes> sentBefore_;
};

// Whatever the line does, a download files every record exactly as the instrument holds it,
// or leaves out and names the ones it could not confirm; it never says more than it got.
TEST(DownloadOnAHostileLine, FilesEveryRecordExactlyOrNamesTheUnconfirmed) {
    const struct {
        const char* name;
        HostileLine::Faults faults;
        int retryAfterMs = 2000;
        bool equalRun = false;  // records 3 to 8 hold the same readings
    } mixes[] = {
        {"every reply copied within 400 ms", {1.0, 400, 0, 0}},
        {"some replies copied up to 2.5 s later", {0.3, 2500, 0, 0}},
        {"replies late past the retry, so out of order", {0, 0, 0.3, 0}},
        {"other devices' frames", {0, 0, 0, 0.3}},
        {"all at once", {0.5, 1000, 0.2, 0.2}},
        {"every reply copied 50 ms later",
         {.copy = 1.0, .maxCopyDelayMs = 50, .minCopyDelayMs = 50}},
        {"replies after 150 ms, retry after 100", {.turnaroundMs = 150}, 100},
        {"stale copies 2.1 s late", {.copy = 1.0, .maxCopyDelayMs = 2100, .minCopyDelayMs = 2100}},
        {"late replies, retry following the line",
         {.copy = 0.3, .maxCopyDelayMs = 1000, .late = 0.2, .turnaroundMs = 40},
         RecordDownload::kAutoRetry},
        {"the reply two back 300 ms after each answer", {.stale = 1.0, .staleDelayMs = 300}},
        {"the reply two back 300 ms after each answer, retry following the line",
         {.stale = 1.0, .staleDelayMs = 300},
         RecordDownload::kAutoRetry},
        {"the reply two back 2.1 s after some answers", {.stale = 0.5, .staleDelayMs = 2100}},
        {"the reply two back 2.1 s after some answers, retry following the line",
         {.stale = 0.5, .staleDelayMs = 2100},
         RecordDownload::kAutoRetry},
        {"records 3 to 8 alike", {}, 2000, true},
        {"records 3 to 8 alike, retry following the line", {}, RecordDownload::kAutoRetry, true},
        {"records 3 to 8 alike, every reply copied 50 ms later",
         {.copy = 1.0, .maxCopyDelayMs = 50, .minCopyDelayMs = 50},
         RecordDownload::kAutoRetry,
         true},
        {"records 3 to 8 alike, copies up to 2.5 s later",
         {.copy = 0.3, .maxCopyDelayMs = 2500},
         RecordDownload::kAutoRetry,
         true},
        {"records 3 to 8 alike, the reply two back 300 ms later",
         {.stale = 1.0, .staleDelayMs = 300},
         RecordDownload::kAutoRetry,
         true},
        {"busy 2.3 s on every 4th reply, requests kept and answered",
         {.busyEvery = 4, .busyMs = 2300, .queue = true},
         RecordDownload::kAutoRetry},
        {"busy 2.3 s on every 4th reply, requests kept, replies copied",
         {.copy = 0.5, .maxCopyDelayMs = 300, .busyEvery = 4, .busyMs = 2300, .queue = true},
         RecordDownload::kAutoRetry,
         true},
        {"busy 2.3 s on every 4th reply, requests meanwhile lost",
         {.busyEvery = 4, .busyMs = 2300},
         RecordDownload::kAutoRetry},
        {"answers after 500 ms, each request answered",
         {.turnaroundMs = 500, .busyEvery = 1, .busyMs = 0, .queue = true},
         RecordDownload::kAutoRetry},
    };
    constexpr int kRecords = 12;
    for (const auto& mix : mixes) {
        int unconfirmed = 0;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::string(mix.name) + ", seed " + std::to_string(seed));
            Sim::ModelOptions site{kRecords, seed, 1};
            if (mix.equalRun) {
                site.equalFrom = 3;
                site.equalTo = 8;
            }
            const Sim::InstrumentModel model{site};
            FakeComm comm;
            InstrumentSession session{comm};
            Link& link = session.link;
            TestClock clock;
            clock.time = QTime(1, 0);
            link.setClock(clock);
            RecordGridModel& grid = session.grid;
            RecordDownload& download = session.download;
            grid.initgrid();
            link.ComFindTimer();
            comm.receive(wordFrame(HandshakeWord));
            link.st.OnlineMode = 0;
            link.comunication.setEnabled(false);
            MessageLine message;
            QObject::connect(&session, &InstrumentSession::downloadNews,
                             [&](DownloadNews, const QString& text) { message = text; });
            std::map<int, Frame> filed;
            QObject::connect(&session, &InstrumentSession::recordFiled,
                             [&](int n, const NumericReply&, const RecBuffer& frame) {
                                 filed[n] = Frame(frame.begin(), frame.begin() + 196);
                             });
            download.setRetryAfter(mix.retryAfterMs);
            HostileLine line(comm, clock, model, mix.faults, seed, download.Readdata.interval());
            line.follow(download);
            download.Readdataone();
            for (int step = 0; step < 100000 && link.st.Downloading == 1; ++step)
                ASSERT_TRUE(line.step(download));
            ASSERT_EQ(link.st.Downloading, 0)
                << "record " << link.st.RecordNo << " " << download.repeatedRequests() << " "
                << comm.written.size() << " " << link.counts().droppedByShape;
            // Filed: exactly the instrument's records, up to where the download ended.
            const QList<int>& left = download.unconfirmedRecords();
            const int end = left.isEmpty() ? kRecords + 1 : left.front();
            EXPECT_EQ(static_cast<int>(filed.size()), end - 1);
            for (const auto& [n, frame] : filed) {
                EXPECT_LT(n, end);
                EXPECT_EQ(frame, model.recordFrame(static_cast<std::uint16_t>(n))) << n;
            }
            EXPECT_EQ(message.text().startsWith(DownloadText::kSuccessful), left.isEmpty());
            unconfirmed += static_cast<int>(left.size());
        }
        // None of these lines is a reason to give up: answers keep coming.
        EXPECT_LE(unconfirmed, 0) << mix.name;
    }
}

}  // namespace

// A short fixed wait doubles at each retry of one record, up to 2 s, and starts short again
// for the next record, but never shorter than the line has taken to answer; the usual 2 s
// never changes.
TEST_F(DownloadTest, AShortFixedWaitDoublesWhileOneRecordGoesUnanswered) {
    const struct {
        int retryAfter;
        std::vector<int> waits;  // after the first request, then after each retry
    } cases[] = {
        {100, {100, 200, 400, 800, 1600, 2000, 2000}},
        {700, {700, 1400, 2000}},
        {2000, {2000, 2000, 2000}},
        {5000, {5000, 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retryAfter);
        download.setRetryAfter(c.retryAfter);
        download.Readdataone();
        answer();
        download.senddataoneTimer();
        std::vector<int> waits{download.Readdata.interval()};
        for (std::size_t retry = 1; retry < c.waits.size(); ++retry) {
            download.ReaddataTimer();  // record 1's reply was lost
            waits.push_back(download.Readdata.interval());
        }
        EXPECT_EQ(waits, c.waits);
        answer();
        EXPECT_EQ(lastRecordAsked(), 2);
        EXPECT_EQ(download.Readdata.interval(), c.retryAfter) << "record 2 starts again";
        download.endDownload();
    }
    // An instrument that answers after 150 ms: the next record waits at least that long.
    download.setRetryAfter(100);
    download.Readdataone();
    answer();
    download.senddataoneTimer();
    clock.time = clock.time.addMSecs(150 + 204);
    answer();
    EXPECT_EQ(lastRecordAsked(), 2);
    EXPECT_GT(download.Readdata.interval(), 150);
    EXPECT_LE(download.Readdata.interval(), 2000);
}
