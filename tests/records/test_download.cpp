// The record download against a fake serial component, timers driven by hand.

#include <gtest/gtest.h>

#include "protocol/RequestFrame.h"
#include "records/RecordDownload.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"

namespace {

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() {
        link.Pause = [](int) {};
        link.setConsumer(&download);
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

    Sim::InstrumentModel model{{3, 7, 1}};
    FakeComm comm;
    Link link{comm};
    RecordGridModel grid{link.st};
    RecordDownload download{link, grid};
};

TEST_F(DownloadTest, ThreeRecordsWithProgressThenSuccess) {
    link.comunication.setEnabled(true);
    download.Readdataone();
    EXPECT_FALSE(link.comunication.enabled());
    EXPECT_EQ(comm.registers(), std::vector<int>{regRecordCount});
    answer();
    EXPECT_EQ(link.Edit3, " 3");
    EXPECT_TRUE(download.senddataone.enabled());
    EXPECT_FALSE(download.Readdata.enabled()) << "no retry of record 1 before it is asked for";
    download.senddataoneTimer();
    EXPECT_FALSE(download.senddataone.enabled());
    QStringList messages;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(lastRecordAsked(), n);
        answer();
        messages << link.Edit7;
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
    EXPECT_EQ(link.Edit3, " 0");
    EXPECT_EQ(link.Edit7, "  ");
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
    link.Edit7.clear();
    download.ReaddataTimer();  // record 2's reply was lost
    EXPECT_EQ(comm.written.size(), sent + 1);
    EXPECT_EQ(lastRecordAsked(), 2);
    EXPECT_EQ(link.Edit7, "NO 2 Downloading...Please do not close.");
    answer();
    answer();
    EXPECT_EQ(link.Edit7, "Download successful. 3 requests repeated.");
    EXPECT_EQ(download.repeatedRequests(), 3);
    download.ReaddataTimer();
    EXPECT_EQ(lastRecordAsked(), 3) << "nothing more is asked once done";
}

// Replies carry no record number: a copy of record n that comes after record
// n + 1 was asked for must not be filed as record n + 1.
TEST_F(DownloadTest, StaleCopiesOfThePreviousRecordAreNotFiledUnderTheNext) {
    struct Case {
        const char* name;
        int copies;  // of record 1, arriving after record 2 was asked for
    } cases[] = {
        {"duplicate", 1},
        {"the retry's answer and its duplicate", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        download.Readdataone();
        answer();
        download.senddataoneTimer();
        answer();
        ASSERT_EQ(lastRecordAsked(), 2);
        for (int i = 0; i < c.copies; ++i) comm.receive(model.recordFrame(1));
        EXPECT_EQ(link.st.RecordNo, 2) << "the copy is not taken for record 2";
        EXPECT_EQ(comm.registers().back(), regRecordCount) << "the fence";
        comm.receive(model.recordFrame(2));  // record 2's answer, before the fence's
        EXPECT_EQ(lastRecordAsked(), 3);
        comm.receive(model.countFrame(3));  // the fence's answer is no record
        answer();
        EXPECT_EQ(link.Edit7, "Download successful.");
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

TEST_F(DownloadTest, ARecordLikeThePreviousOneIsTakenWhenAskedForBehindTheFence) {
    download.Readdataone();
    answer();
    download.senddataoneTimer();
    answer();
    const Sim::Frame same = model.recordFrame(1);  // record 2 holds the same readings
    comm.receive(same);
    download.ReaddataTimer();  // the fence's count reply was lost
    EXPECT_EQ(comm.registers().back(), regRecordCount);
    answer();
    EXPECT_EQ(lastRecordAsked(), 2);
    comm.receive(same);
    EXPECT_EQ(link.st.RecordNo, 3);
    answer();
    EXPECT_EQ(link.Edit7, "Download successful. 2 requests repeated.");
    EXPECT_EQ(grid.grid().text(2, 16), grid.grid().text(2, 3)) << "record 2 is record 1's twin";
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

TEST_F(DownloadTest, ALostPortEndsTheDownloadAndKeepsWhatCame) {
    download.Readdataone();
    answer();
    download.senddataoneTimer();
    answer();
    comm.lose();
    EXPECT_EQ(link.st.Downloading, 0);
    EXPECT_EQ(link.Edit7, "Not finished downloading, please download again");
    EXPECT_FALSE(download.Readdata.enabled());
    EXPECT_EQ(grid.grid().text(1, 1), "NO:1");
    EXPECT_EQ(grid.grid().rowCount(), 15);
}

TEST_F(DownloadTest, ReadOnlyInTheRecordsViewWhileConnected) {
    link.st.OnlineMode = 1;
    download.Readdataone();
    EXPECT_TRUE(comm.written.empty());
    EXPECT_EQ(link.st.Downloading, 0);

    FakeComm other;
    Link unconnected{other};
    RecordGridModel otherGrid{unconnected.st};
    RecordDownload idle{unconnected, otherGrid};
    unconnected.st.OnlineMode = 0;
    idle.Readdataone();
    EXPECT_EQ(unconnected.st.Downloading, 0);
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
    EXPECT_EQ(link.Edit7, "  ");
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
    EXPECT_EQ(link.Edit3, " 3");
    EXPECT_EQ(link.st.RecordTotal, 3);
    EXPECT_FALSE(download.senddataone.enabled());
}

}  // namespace
