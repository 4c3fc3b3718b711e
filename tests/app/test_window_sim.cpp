// SPDX-License-Identifier: GPL-3.0-or-later
// The window against korvane-sim on a pseudo-terminal: found through --port,
// wiring chosen, the simulator's readings on the panel.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cmath>

#include "app/TForm1.h"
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
    const Sim::InstrumentModel model;
    for (int second = 0; second < 60; ++second) {
        const Sim::Frame frame = model.liveFrame(wiring, second);
        if (std::equal(frame.begin(), frame.end(), rec.begin())) return second;
    }
    return -1;
}

TEST(WindowWithSimulator, ShowsTheSimulatorsReadingsAfter3L1N) {
    SimProcess sim({});
    if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";

    SerialComm comm(PortList({sim.device()}));
    InstrumentSession session(comm);
    Link& link = session.link;
    TForm1 form(session);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return link.st.Connected == 1; }, 5000));
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit2")->text(), " Connected");
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->toolTip(), sim.device());

    bool liveShown = false;
    QObject::connect(&form, &TForm1::controlsShown, [&](const QStringList& names) {
        liveShown = liveShown || names.contains("DataU1");
    });
    form.findChild<QRadioButton*>("RadioButton1")->click();
    ASSERT_TRUE(waitUntil([&] { return liveShown; }, 5000));

    EXPECT_EQ(link.st.LastRegAddr, regLive3L1N);
    EXPECT_GE(simulatorSecond(link.st.RecData, MeasFrame::wiring3L1N), 0)
        << "the panel shows a frame the simulator did not send";
    const auto captions = liveCaptions(link.st.RecData);
    for (int i = 0; i < kLiveFieldCount; ++i) {
        auto* label = form.findChild<QLabel*>(kLiveFields[i].label);
        ASSERT_NE(label, nullptr) << kLiveFields[i].label;
        EXPECT_EQ(label->text(), captions[i]) << kLiveFields[i].label;
    }
    EXPECT_NE(form.findChild<QLabel*>("DataU1")->text(), "  0.00 V");
    EXPECT_NE(form.findChild<QLabel*>("DatePhasedetect1")->text(), " Static");
}

// An instrument behind a serial server on the network is found as one on a serial port.
TEST(WindowWithSimulator, FindsTheInstrumentByUrl) {
    SimProcess sim({});
    if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";
    Ser2netProcess server(sim.device());
    ASSERT_TRUE(server.start()) << server.error().toStdString();

    SerialComm comm(PortList({server.rfc2217Url()}));
    InstrumentSession session(comm);
    TForm1 form(session);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return session.link.st.Connected == 1; }, 5000));
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(), " COM1");
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit2")->text(), " Connected");
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->toolTip(), server.rfc2217Url());
}

// The instrument is unplugged and plugged in again, while live and while
// downloading: the window says so, ends the download, and carries on.
TEST(WindowWithSimulator, UnpluggedAndPluggedInAgain) {
    QTemporaryDir dir;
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
    QObject::connect(&form, &TForm1::controlsShown,
                     [&](const QStringList& names) { liveReplies += names.contains("DataU1"); });
    form.findChild<QRadioButton*>("RadioButton2")->click();
    ASSERT_TRUE(waitUntil([&] { return liveReplies > 0; }, 5000));

    sim.unplugAndReplug();
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Unconnect"; }, 5000));
    EXPECT_TRUE(edit1->toolTip().startsWith(path + " was lost at "))
        << edit1->toolTip().toStdString();
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Connected"; }, 10000));
    EXPECT_EQ(edit1->toolTip(), path);
    liveReplies = 0;
    ASSERT_TRUE(waitUntil([&] { return liveReplies > 0; }, 5000)) << "live readings flow again";
    EXPECT_EQ(link.st.LastRegAddr, regLive3L) << "the chosen wiring stands";

    form.findChild<QPushButton*>("Button5")->click();  // the records view
    int filed = 0;
    QObject::connect(&session, &InstrumentSession::recordFiled, [&] { ++filed; });
    form.BitBtn1Click();
    ASSERT_TRUE(waitUntil([&] { return link.st.RecordNo >= 3; }, 10000));
    sim.unplugAndReplug();
    ASSERT_TRUE(waitUntil([&] { return edit2->text() == " Unconnect"; }, 5000));
    EXPECT_EQ(link.st.Downloading, 0);
    const int kept = filed;
    EXPECT_EQ(edit7->text(),
              QString("Not finished downloading, please download again %1 of 40 records kept.")
                  .arg(kept));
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
    EXPECT_GE(clock.elapsed(), 4000);
    EXPECT_TRUE(form.findChild<QLineEdit*>("Edit1")->toolTip().startsWith(
        "no reply from " + sim.device() + " since "));
    EXPECT_EQ(link.health(), LinkHealth::Silent);
    EXPECT_EQ(comm.DevicePath(), sim.device()) << "the port stays open";
    EXPECT_NE(form.findChild<QLabel*>("DataU1")->text(), "  0.00 V") << "the readings stay";
}

}  // namespace
