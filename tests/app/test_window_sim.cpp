// The window against korvane-sim on a pseudo-terminal: found through --port,
// wiring chosen, the simulator's readings on the panel.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>

#include "app/TForm1.h"
#include "link/RequestFrame.h"
#include "link/SerialComm.h"
#include "meas/LiveReadings.h"
#include "sim/InstrumentModel.h"
#include "tests/support/QtPrinters.h"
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
    Link link(comm);
    TForm1 form(link);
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

}  // namespace
