// SPDX-License-Identifier: GPL-3.0-or-later
// The window against korvane-sim on a pseudo-terminal: found through --port,
// wiring chosen, the simulator's readings on the panel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>

#include "app/PortMenu.h"
#include "app/TForm1.h"
#include "app/WindowStatus.h"
#include "link/SerialComm.h"
#include "meas/LiveReadings.h"
#include "protocol/RequestFrame.h"
#include "sim/InstrumentModel.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Ser2netProcess.h"
#include "tests/support/SimProcess.h"

namespace {

// The second of the simulator's clock whose live frame `rec` is, or -1.
int simulatorSecond(const RecBuffer& rec, MeasFrame::WiringCode wiring) {
    // The model is built with its defaults, so a match is to be expected only from a simulator
    // started without options, as in the one test that calls this.
    const Sim::InstrumentModel model;
    for (int second = 0; second < 60; ++second) {
        const Sim::Frame frame = model.liveFrame(wiring, second);
        // Only as many bytes as the model's frame holds are compared, from the start of `rec`. The
        // buffer must be at least that long, and whatever follows the frame in it is ignored.
        if (std::equal(frame.begin(), frame.end(), rec.begin())) return second;
    }
    return -1;
}

TEST(WindowWithSimulator, ShowsTheSimulatorsReadingsAfter3L1N) {
    SimProcess sim({});
    // An empty device path means there is no simulator to talk to, so the test is skipped, not
    // failed, before the path reaches the port list.
    if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";

    SerialComm comm(PortList({sim.device()}));
    InstrumentSession session(comm);
    Link& link = session.link;
    TForm1 form(session);
    form.show();
    // Everything below needs a live link, so a timeout ends the test here instead of letting a row
    // of later checks fail.
    ASSERT_TRUE(waitUntil([&] { return link.st.Connected == 1; }, 5000));
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit2")->text(), " Connected");
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->toolTip(), sim.device());

    // Connected before the wiring is chosen, so that the first live reply cannot slip by. The flag
    // latches: a later signal that does not name DataU1 leaves it true.
    bool liveShown = false;
    QObject::connect(&form, &TForm1::controlsShown, [&](const QStringList& names) {
        liveShown = liveShown || names.contains("DataU1");
    });
    form.findChild<QRadioButton*>("RadioButton1")->click();
    ASSERT_TRUE(waitUntil([&] { return liveShown; }, 5000));

    EXPECT_EQ(link.st.LastRegAddr, regLive3L1N);
    // The test cannot know which second the simulator's clock had reached, so a match with any of
    // the 60 frames will do; -1 means none matched.
    EXPECT_GE(simulatorSecond(link.st.RecData, MeasFrame::wiring3L1N), 0)
        << "the panel shows a frame the simulator did not send";
    // The expected captions come from the very buffer the link received. No events are processed
    // between the wait above and this loop, so no newer frame can come in between the buffer and
    // the labels.
    const auto captions = liveCaptions(link.st.RecData);
    for (int i = 0; i < kLiveFieldCount; ++i) {
        auto* label = form.findChild<QLabel*>(kLiveFields[i].label);
        ASSERT_NE(label, nullptr) << kLiveFields[i].label;
        EXPECT_EQ(label->text(), captions[i]) << kLiveFields[i].label;
    }
    // The loop above would also pass if buffer and panel both held nothing but zeros; these two
    // checks rule that out.
    EXPECT_NE(form.findChild<QLabel*>("DataU1")->text(), "  0.00 V");
    EXPECT_NE(form.findChild<QLabel*>("DatePhasedetect1")->text(), " Static");
}

// An instrument behind a serial server on the network is found as one on a serial port.
TEST(WindowWithSimulator, FindsTheInstrumentByUrl) {
    SimProcess sim({});
    if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";
    Ser2netProcess server(sim.device());
    // A missing simulator skips the test, but once there is one, a server that does not start is a
    // failure.
    ASSERT_TRUE(server.start()) << server.error().toStdString();

    SerialComm comm(PortList({server.rfc2217Url()}));
    InstrumentSession session(comm);
    TForm1 form(session);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return session.link.st.Connected == 1; }, 5000));
    // The panel shows a COM name even for a network port; the URL itself is found in the tooltip.
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(), " COM1");
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit2")->text(), " Connected");
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->toolTip(), server.rfc2217Url());
}

// The instrument is unplugged and plugged in again, while live and while
// downloading: the window says so, ends the download, and carries on.
TEST(WindowWithSimulator, UnpluggedAndPluggedInAgain) {
    QTemporaryDir dir;
    // The port list below is given this fixed path, not `sim.device()`, so the scan has the same
    // name to look for after each replug.
    const QString path = dir.filePath("instrument");
    SimProcess sim({"--records", "40", "--paced", "--link", path});
    if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";

    SerialComm comm(PortList({path}));
    InstrumentSession session(comm);
    Link& link = session.link;
    TForm1 form(session);
    form.show();
    auto* edit1 = form.findChild<QLineEdit*>("Edit1");
    auto* edit2 = form.findChild<QLineEdit*>("Edit2");
    auto* edit7 = form.findChild<QLineEdit*>("Edit7");
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Connected"; }, 5000));
    int liveReplies = 0;
    // `contains` gives a bool, added as 0 or 1, so the count grows by one for each signal that
    // names DataU1.
    QObject::connect(&form, &TForm1::controlsShown,
                     [&](const QStringList& names) { liveReplies += names.contains("DataU1"); });
    form.findChild<QRadioButton*>("RadioButton2")->click();
    ASSERT_TRUE(waitUntil([&] { return liveReplies > 0; }, 5000));

    sim.unplugAndReplug();
    // The loss has to be seen before the reconnection is awaited: the field still reads "
    // Connected" from before, and the wait for that text would otherwise pass at once.
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Unconnect"; }, 5000));
    EXPECT_TRUE(edit1->toolTip().startsWith(path + " was lost at "))
        << edit1->toolTip().toStdString();
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Connected"; }, 10000));
    EXPECT_EQ(edit1->toolTip(), path);
    // Set back to zero so that the next wait can be met only by replies that arrive after the
    // reconnection.
    liveReplies = 0;
    ASSERT_TRUE(waitUntil([&] { return liveReplies > 0; }, 5000)) << "live readings flow again";
    // No radio button has been clicked since the replug, so the register polled now comes from the
    // choice made before it.
    EXPECT_EQ(link.st.LastRegAddr, regLive3L) << "the chosen wiring stands";

    form.findChild<QPushButton*>("Button5")->click();  // the records view
    int filed = 0;
    QObject::connect(&session, &InstrumentSession::recordFiled, [&] { ++filed; });
    form.BitBtn1Click();
    // Three of 40 records is far enough to have something to keep and leaves plenty still to come
    // when the plug is pulled.
    ASSERT_TRUE(waitUntil([&] { return link.st.RecordNo >= 3; }, 10000));
    sim.unplugAndReplug();
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Unconnect"; }, 5000));
    EXPECT_EQ(link.st.Downloading, 0);
    // Counted from the signals, independently of the window's own message. If 3 records were
    // filed, the text must read "3 of 40 records kept" and name record 4 as the next.
    const int kept = filed;
    EXPECT_EQ(edit7->text(), QString("Not finished downloading: %1 of 40 records kept. Continue "
                                     "Read reads on from record %2.")
                                 .arg(kept)
                                 .arg(kept + 1));
    EXPECT_EQ(form.grid().grid().text(1, 1), "NO:1") << "the grid keeps what came";
    EXPECT_EQ(form.grid().grid().rowCount(), RecordGrid::rowCountWithBlock(kept));
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Connected"; }, 10000));
    EXPECT_FALSE(link.comunication.enabled()) << "the records view polls nothing";
    form.BitBtn1Click();
    ASSERT_TRUE(waitUntil([&] { return link.st.RecordNo >= 2; }, 5000)) << "Read works again";
}

// Switched off: the port stays open, no reply comes, and after 5 s the window
// says the link is gone, and since when.
TEST(WindowWithSimulator, SilentInstrument) {
    SimProcess sim({"--silent-after", "4"});
    if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";
    SerialComm comm(PortList({sim.device()}));
    InstrumentSession session(comm);
    Link& link = session.link;
    TForm1 form(session);
    form.show();
    auto* edit2 = form.findChild<QLineEdit*>("Edit2");
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Connected"; }, 5000));
    form.findChild<QRadioButton*>("RadioButton1")->click();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Unconnect"; }, 15000));
    // The bound lies a second below the 5 s of silence, as the last reply need not fall together
    // with the start of this clock. It catches a window that gives up too early.
    EXPECT_GE(clock.elapsed(), 4000);
    EXPECT_TRUE(form.findChild<QLineEdit*>("Edit1")->toolTip().startsWith(
        "no reply from " + sim.device() + " since "));
    // Silent is told apart from a lost port: the device path is still held, as the next check
    // shows.
    EXPECT_EQ(link.health(), LinkHealth::Silent);
    EXPECT_EQ(comm.DevicePath(), sim.device()) << "the port stays open";
    EXPECT_NE(form.findChild<QLabel*>("DataU1")->text(), "  0.00 V") << "the readings stay";
}

// Two instruments: the window takes the first, the Port menu names both, and picking the
// second lets the first go and probes only the second.
TEST(WindowWithSimulator, PortMenuPicksOneOfTwoInstruments) {
    SimProcess first({"--seed", "1"});
    SimProcess second({"--seed", "2"});
    if (first.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";
    // Only the first simulator decides about skipping; if that one runs, the second has to run
    // too.
    ASSERT_FALSE(second.device().isEmpty());

    SerialComm comm(PortList({first.device(), second.device()}));
    InstrumentSession session(comm);
    TForm1 form(session);
    form.offerPorts(comm);
    form.show();
    auto* status = form.findChild<QLabel*>("PortStatus");
    ASSERT_TRUE(waitUntil([&] { return session.link.st.Connected == 1; }, 5000));
    EXPECT_EQ(comm.DevicePath(), first.device());
    EXPECT_EQ(status->text(), first.device());

    auto* menu = form.findChild<QMenu*>("Port1");
    ASSERT_NE(menu, nullptr);
    // Entries are matched by the device path in their data, not by their caption.
    QAction* pickSecond = nullptr;
    QStringList listed;
    for (QAction* item : menu->actions()) {
        listed << item->data().toString();
        if (item->data().toString() == second.device()) pickSecond = item;
    }
    EXPECT_TRUE(listed.contains(first.device())) << listed.join(' ').toStdString();
    ASSERT_NE(pickSecond, nullptr) << listed.join(' ').toStdString();
    pickSecond->trigger();
    // Checked straight after the trigger, with no wait: the first instrument must be let go at
    // once, before the second has had time to answer.
    EXPECT_NE(session.link.health(), LinkHealth::Connected);
    EXPECT_TRUE(status->text().startsWith("Only " + second.device() + " is probed"))
        << status->text().toStdString();
    // The menu says under the port what it answered, and Details... gives the bar's texts whole.
    emit menu->aboutToShow();
    auto* answered = form.findChild<QAction*>("PortAnswer");
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->text(), form.status().portText());
    EXPECT_FALSE(answered->isEnabled()) << "a note, not a command";
    QString details;
    // Queued before the trigger because the message box is expected to block there until it is
    // closed. The timer then fires inside the box's own event loop, copies the text and accepts
    // it. With no box open, `details` stays empty.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            details = box->text();
            box->accept();
        }
    });
    form.findChild<QAction*>("PortDetails")->trigger();
    EXPECT_TRUE(details.contains(status->toolTip())) << details.toStdString();
    // Both conditions are needed together: the link must be up, and on the second device rather
    // than the first.
    ASSERT_TRUE(waitUntil(
        [&] { return session.link.st.Connected == 1 && comm.DevicePath() == second.device(); },
        10000));
    EXPECT_EQ(status->text(), second.device());

    // Any port: the scan may go anywhere again, and the instrument in use stays.
    form.findChild<QAction*>("AnyPort")->trigger();
    // An empty choice stands for any port; clearing it must not move the open connection.
    EXPECT_EQ(comm.ports().chosen(), "");
    EXPECT_EQ(comm.DevicePath(), second.device());
}

// All the grid's texts, row by row.
QStringList gridTexts(const RecordGrid& grid) {
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int col = 0; col < grid.colCount(); ++col) texts << grid.text(col, row);
    return texts;
}

// A Read cut short by an unplug goes on with Continue Read, and the grid is then that of a
// Read in one go.
TEST(WindowWithSimulator, ContinueReadAfterAnUnplugGivesTheGridOfOneRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("instrument");
    // One simulator process serves both the interrupted and the uninterrupted Read, so the two
    // grids can be compared cell by cell.
    SimProcess sim({"--records", "20", "--seed", "5", "--paced", "--link", path});
    if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";

    SerialComm comm(PortList({path}));
    InstrumentSession session(comm);
    const ProgramState& st = session.state();
    TForm1 form(session);
    form.show();
    auto* edit2 = form.findChild<QLineEdit*>("Edit2");
    auto* edit7 = form.findChild<QLineEdit*>("Edit7");
    auto* continueButton = form.findChild<QPushButton*>("ContinueRead");
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Connected"; }, 5000));
    form.findChild<QPushButton*>("Button5")->click();
    form.BitBtn1Click();
    ASSERT_TRUE(waitUntil([&] { return st.RecordNo >= 6; }, 10000));
    sim.unplugAndReplug();
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Unconnect"; }, 5000));
    // Taken after the loss and before Continue Read, while no download is adding records.
    const int kept = session.download.recordsKept();
    EXPECT_TRUE(edit7->text().contains(QString("%1 of 20 records kept.").arg(kept)));
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Connected"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return continueButton->isVisible(); }, 5000));
    EXPECT_TRUE(form.findChild<QAction*>("ContinueRead1")->isEnabled());

    // Zero means no record yet. The connection is made only now, so records filed before the
    // unplug do not count, and only the first number after the click is kept: with 6 records kept,
    // it must be 6.
    int firstAsked = 0;
    QObject::connect(&session, &InstrumentSession::recordFiled, [&](int recordNo) {
        if (firstAsked == 0) firstAsked = recordNo;
    });
    continueButton->click();
    ASSERT_TRUE(waitUntil([&] { return edit7->text() == "Download successful."; }, 30000))
        << edit7->text().toStdString();
    EXPECT_EQ(firstAsked, kept) << "the last record kept is read again first";
    EXPECT_FALSE(continueButton->isVisible());
    // The texts are copied out now because the full Read below fills the same grid again.
    const QStringList continued = gridTexts(form.grid().grid());

    form.BitBtn1Click();
    // The message line still says "Download successful." from the continued Read. Seeing the new
    // download start first keeps the next wait from being met by that old text.
    ASSERT_TRUE(waitUntil([&] { return st.Downloading == 1; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return edit7->text() == "Download successful."; }, 30000));
    EXPECT_EQ(continued, gridTexts(form.grid().grid()));
}

}  // namespace
