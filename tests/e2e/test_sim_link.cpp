// SPDX-License-Identifier: GPL-3.0-or-later
// End to end against korvane-sim on a pseudo-terminal: the scan finds it, and
// records download completely through lost, split and corrupted replies.

#include <gtest/gtest.h>

#include "link/SerialComm.h"
#include "protocol/RequestFrame.h"
#include "session/InstrumentSession.h"
#include "session/SessionTexts.h"
#include "sim/InstrumentModel.h"
#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

namespace {

class SimLink : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void start(const QStringList& simArgs) {
        // A case of a table starts from nothing.
        qDeleteAll(owner.children());
        session.reset();
        comm.reset();
        sim = std::make_unique<SimProcess>(simArgs);
        ASSERT_FALSE(sim->device().isEmpty()) << "korvane-sim did not start (KORVANE_SIM)";
        comm = std::make_unique<SerialComm>(PortList({sim->device()}));
        session = std::make_unique<InstrumentSession>(*comm);
        link = &session->link;
        grid = &session->grid;
        download = &session->download;
        filed = 0;
        QObject::connect(session.get(), &InstrumentSession::downloadNews,
                         [this](DownloadNews, const QString& text) { message = text; });
        QObject::connect(session.get(), &InstrumentSession::recordFiled, [this] { ++filed; });
        grid->initgrid();
        driveLinkTimers(*link, &owner);
    }
    void connect() {
        ASSERT_TRUE(waitUntil([&] { return link->st.Connected == 1; }, 15000));
    }
    // Starts a download in the records view; lost replies are asked for again
    // after `retryMs` instead of the program's 2 s, to keep the test short.
    void startDownload(int retryMs) {
        driveTimer(download->senddataone, &owner, [this] { download->senddataoneTimer(); });
        auto* retry = new QTimer(&owner);
        retry->setInterval(retryMs);
        QObject::connect(retry, &QTimer::timeout, [this] { download->ReaddataTimer(); });
        download->Readdata.changed = [retry](bool on) { on ? retry->start() : retry->stop(); };
        link->st.OnlineMode = 0;
        link->comunication.setEnabled(false);
        download->Readdataone();
    }
    bool downloaded(int total) const {
        return link->st.Downloading == 0 && link->st.RecordNo == total + 1;
    }
    // The grid a fault-free download of records 1..n gives.
    static RecordGrid expectedGrid(ProgramState& st, const Sim::InstrumentModel& model, int n) {
        RecordGrid expected(st);
        expected.initgrid();
        layOutRecords(st, expected, model, n);
        return expected;
    }
    void expectRowsEqual(const RecordGrid& expected, int rows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < RecordGrid::kColumns; ++c)
                ASSERT_EQ(grid->grid().text(c, r), expected.text(c, r)) << "cell " << c << "," << r;
    }

    QObject owner;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<SerialComm> comm;
    std::unique_ptr<InstrumentSession> session;
    Link* link = nullptr;
    RecordGridModel* grid = nullptr;
    RecordDownload* download = nullptr;
    MessageLine message;  // as the window's message line is told
    int filed = 0;        // records the download filed
};

TEST_F(SimLink, ScanFindsTheInstrumentAndAsksForTheRecordCount) {
    start({"--records", "4"});
    connect();
    EXPECT_EQ(SessionText::health(link->health()), " Connected");
    EXPECT_EQ(SessionText::port(link->slot()), " COM1");
    EXPECT_EQ(SessionText::portHint(link->portNote()), sim->device());
    EXPECT_TRUE(
        waitUntil([&] { return SessionText::recordTotal(*download, link->st) == " 4"; }, 10000));
    const QString log = sim->log();
    const qsizetype handshake = log.indexOf("01 03 00 01 4B 50");
    ASSERT_GE(handshake, 0) << log.toStdString();
    EXPECT_GT(log.indexOf("01 03 00 02 00 02 65 CB"), handshake);
    EXPECT_TRUE(waitUntil([&] { return !link->ComFind.enabled(); }, 10000)) << "the scan stops";
}

// Whatever the timing of duplicated, late, lost, split or spoilt replies,
// every record in the grid is the instrument's record of that number. Where a
// reply comes late, the program's own 2 s retry runs, so that both the late
// reply and the retry's answer come; elsewhere a shorter one keeps the test short.
TEST_F(SimLink, EveryRecordIsTheInstrumentsRecordOfThatNumberWhateverTheFaults) {
    struct Case {
        QStringList faults;
        QString logged;  // shows the fault did happen
        int retryMs;
    } cases[] = {
        {{"--duplicate-every", "3"}, "sent twice", 500},
        {{"--late-every", "3"}, "late", 2000},
        {{"--drop-every", "4"}, "dropped", 500},
        {{"--split-every", "3"}, "split", 500},
        {{"--corrupt-every", "3"}, "corrupted", 500},
        {{"--garbage-every", "3"}, "garbage", 500},
        {{"--duplicate-every", "3", "--late-every", "4", "--drop-every", "5", "--split-every", "7",
          "--corrupt-every", "6", "--garbage-every", "8"},
         "sent twice",
         2000},
    };
    const int total = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults.join(' ').toStdString());
        start(QStringList{"--paced", "--records", QString::number(total), "--seed", "5"} +
              c.faults);
        connect();
        startDownload(c.retryMs);
        ASSERT_TRUE(waitUntil([&] { return downloaded(total); }, 60000))
            << "stuck at record " << link->st.RecordNo << " of " << link->st.RecordTotal;
        EXPECT_TRUE(message.text().startsWith("Download successful."))
            << message.text().toStdString();
        EXPECT_TRUE(sim->log().contains(c.logged)) << sim->log().toStdString();

        ProgramState st;
        const RecordGrid expected = expectedGrid(st, Sim::InstrumentModel({total, 5, 1}), total);
        ASSERT_EQ(grid->grid().rowCount(), expected.rowCount());
        expectRowsEqual(expected, expected.rowCount());
    }
}

// Copies after any delay, replies out of order and other devices' frames: the download
// either files every record exactly, or ends at the record it could not confirm and says so.
// Never a wrong cell. Giving up is the last resort: at most one line of the table may end a
// download early, and none before record 2 (no earlier record's reply can be mistaken for
// record 1's).
TEST_F(SimLink, NoReplyIsFiledUnderAnotherRecordWhateverTheLineDoes) {
    struct Case {
        QStringList faults;
        QString logged;
        int retryMs = 500;  // the program's 2 s where a reply comes that late
    } cases[] = {
        {{"--duplicate-every", "1", "--duplicate-delay", "130"}, "sent twice"},
        {{"--paced", "--duplicate-every", "1", "--duplicate-delay", "250"}, "sent twice"},
        {{"--paced", "--duplicate-every", "2", "--duplicate-delay", "400"}, "sent twice"},
        {{"--paced", "--reorder-every", "3"}, "held back"},
        {{"--foreign-every", "2"}, "address 2"},
        {{"--paced", "--duplicate-every", "3", "--duplicate-delay", "200", "--reorder-every", "4",
          "--foreign-every", "5", "--late-every", "7"},
         "sent twice",
         2000},
    };
    const int total = 6;
    QStringList gaveUp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults.join(' ').toStdString());
        start(QStringList{"--records", QString::number(total), "--seed", "9"} + c.faults);
        connect();
        startDownload(c.retryMs);
        ASSERT_TRUE(waitUntil([&] { return downloaded(total); }, 90000))
            << "stuck at record " << link->st.RecordNo << " of " << link->st.RecordTotal;
        EXPECT_TRUE(sim->log().contains(c.logged)) << sim->log().toStdString();

        const QList<int>& unconfirmed = download->unconfirmedRecords();
        const int filed = unconfirmed.isEmpty() ? total : unconfirmed.front() - 1;
        if (!unconfirmed.isEmpty())
            gaveUp << QStringLiteral("%1 at record %2").arg(c.faults.join(' ')).arg(filed + 1);
        EXPECT_GE(filed, 1) << "gave up at record 1";
        EXPECT_EQ(message.text(), unconfirmed.isEmpty()
                                      ? DownloadText::successful(download->repeatedRequests())
                                      : DownloadText::unconfirmed(unconfirmed) + ' ' +
                                            DownloadText::kept(filed, total));
        ProgramState st;
        const RecordGrid expected = expectedGrid(st, Sim::InstrumentModel({total, 9, 1}), filed);
        expectRowsEqual(expected, expected.rowCount());
    }
    EXPECT_LE(gaveUp.size(), 1) << "gave up: " << gaveUp.join("; ").toStdString();
}

TEST_F(SimLink, InstrumentPulledOutDuringADownload) {
    start({"--records", "40", "--paced"});
    connect();
    startDownload(500);
    ASSERT_TRUE(waitUntil([&] { return link->st.RecordNo >= 4; }, 10000));
    sim->kill();
    ASSERT_TRUE(waitUntil([&] { return comm->DevicePath().isEmpty(); }, 10000))
        << "the vanished port is closed";
    ASSERT_TRUE(
        waitUntil([&] { return message.text().startsWith(DownloadText::kNotFinished); }, 10000))
        << "the download did not end: " << message.text().toStdString();
    EXPECT_FALSE(download->Readdata.enabled()) << "retries go to the closed port";

    const int fetched = filed;
    EXPECT_EQ(message.text(), DownloadText::kNotFinished + ' ' + DownloadText::kept(fetched, 40));
    ProgramState st;
    const RecordGrid expected = expectedGrid(st, Sim::InstrumentModel({40, 1, 1}), fetched);
    EXPECT_EQ(link->st.RecordNo - 1, fetched);
    expectRowsEqual(expected, RecordGrid::baseRow(fetched) + 13);
}

}  // namespace
