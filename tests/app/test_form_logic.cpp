// SPDX-License-Identifier: GPL-3.0-or-later
// The window's logic without a window: view switch, wiring choice, live
// readings panel and the poll they steer, driven by calling the handlers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/CommandHints.h"
#include "app/FormLogic.h"
#include "meas/LiveReadings.h"
#include "meas/NumericReadings.h"
#include "protocol/RequestFrame.h"
#include "records/RecordDownload.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestClock.h"

namespace {

using Handler = void (FormLogic::*)();

const QString kNotFinished = DownloadText::kNotFinished;

// The window's logic on a fake port, after its creation handler.
struct Panel {
    Panel() {
        link.setClock(clock);
        QObject::connect(&session, &InstrumentSession::downloadNews, [this] { ++textNotices; });
        form.controlsChanged = [this](const QStringList& names) { notified << names; };
        form.FormCreate();
        notified.clear();
    }

    const ControlState& operator[](const char* name) const { return form.control(name); }
    bool shown(const char* name) const { return form.control(name).visible; }

    void connect() {
        link.ComFindTimer();
        const Sim::Frame reply = wordFrame(HandshakeWord);
        comm.receive(reply);
        ASSERT_EQ(link.st.Connected, 1);
    }
    // Poll ticks, as many as the timer gives while enabled; the registers they asked for.
    std::vector<int> tick(int times) {
        comm.written.clear();
        for (int i = 0; i < times; ++i)
            if (link.comunication.enabled()) link.comunicationTimer();
        return comm.registers();
    }
    void downloadInRecordsView() {
        form.Button5Click();
        link.st.Connected = 1;
        link.st.Downloading = 1;
        textNotices = 0;
    }

    FakeComm comm;
    InstrumentSession session{comm};
    Link& link = session.link;
    FormLogic form{session};
    TestClock clock;
    QStringList notified;
    int textNotices = 0;  // news of the download told
};

TEST(FormCreate, GivesTheStartValuesAndLeavesThePollStepAlone) {
    FakeComm comm;
    InstrumentSession session(comm);
    Link& link = session.link;
    FormLogic form(session);
    link.st.ScanComNum = 9;
    link.st.MeterAddr = 4;
    link.st.RecLenMax = 10;
    link.st.Connected = 1;
    link.st.OnlineMode = 0;
    link.st.WiringMode = MeasFrame::wiring3L;
    link.st.Downloading = 1;
    link.st.RecordNo = 7;
    link.st.PollStep = psLive3L;
    link.comunication.setEnabled(true);

    form.FormCreate();

    EXPECT_EQ(link.st.ScanComNum, 1);
    EXPECT_EQ(link.st.MeterAddr, 1);
    EXPECT_EQ(link.st.RecLenMax, 196);
    EXPECT_EQ(link.st.Connected, 0);
    EXPECT_EQ(link.st.OnlineMode, 1);
    EXPECT_EQ(link.st.WiringMode, 0);
    EXPECT_EQ(link.st.Downloading, 0);
    EXPECT_EQ(link.st.RecordNo, 1);
    EXPECT_EQ(link.st.PollStep, psLive3L);
    EXPECT_FALSE(link.comunication.enabled());
    EXPECT_TRUE(link.ComFind.enabled());

    // GroupBox3 stays visible beneath GroupBox1.
    for (const char* name : {"GroupBox1", "GroupBox3"})
        EXPECT_TRUE(form.control(name).visible) << name;
    for (const char* name :
         {"GroupBox2", "StringGrid1", "Edit7", "Memo1", "Memo2", "Button3", "Button6"})
        EXPECT_FALSE(form.control(name).visible) << name;
    EXPECT_EQ(form.control("Edit7").fontHeight, -20);
    EXPECT_EQ(form.control("Edit7").fontColour, clBlack);
}

// --- View switch -----------------------------------------------------------

struct ViewCase {
    const char* name;
    std::vector<Handler> clicks;
    const char* page;  // nullptr: the records view
};

class ViewSwitch : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewSwitch, ShowsOnePageOrTheRecordsView) {
    const ViewCase& c = GetParam();
    Panel p;
    for (Handler click : c.clicks) (p.form.*click)();

    const bool live = c.page != nullptr;
    for (const char* page : {"GroupBox1", "GroupBox2", "GroupBox3"})
        EXPECT_EQ(p.shown(page), live && std::string(page) == c.page) << page;
    EXPECT_EQ(p.shown("StringGrid1"), !live);
    EXPECT_EQ(p.shown("Edit7"), !live);
    EXPECT_EQ(p.link.st.OnlineMode, live ? 1 : 0);
    EXPECT_EQ(p.link.comunication.enabled(), live);
    EXPECT_EQ(p.form.messageLine(), QString()) << "no download ran, no message";
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, ViewSwitch,
    ::testing::Values(
        ViewCase{"OnLine1", {&FormLogic::Button1Click}, "GroupBox1"},
        ViewCase{"OnLine2", {&FormLogic::Button2Click}, "GroupBox2"},
        ViewCase{"OnLine3", {&FormLogic::Button4Click}, "GroupBox3"},
        ViewCase{"OnLine2Twice", {&FormLogic::Button2Click, &FormLogic::Button2Click}, "GroupBox2"},
        ViewCase{"Data", {&FormLogic::Button5Click}, nullptr},
        ViewCase{"DataTwice", {&FormLogic::Button5Click, &FormLogic::Button5Click}, "GroupBox1"},
        ViewCase{"DataTwiceFromPower",
                 {&FormLogic::Button2Click, &FormLogic::Button5Click, &FormLogic::Button5Click},
                 "GroupBox1"},
        ViewCase{"DataTwiceFromPhasor",
                 {&FormLogic::Button4Click, &FormLogic::Button5Click, &FormLogic::Button5Click},
                 "GroupBox1"},
        ViewCase{"OnLine3FromRecords",
                 {&FormLogic::Button5Click, &FormLogic::Button4Click},
                 "GroupBox3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every way into the live view, and both wirings, end a running download.
TEST(Download, EndsWithTheMessageOnAPageOrAWiringChoice) {
    const struct {
        const char* name;
        Handler handler;
        bool messageShownAtOnce;  // the wiring choice leaves the records view on the screen
    } cases[] = {
        {"OnLine1", &FormLogic::Button1Click, false},
        {"OnLine2", &FormLogic::Button2Click, false},
        {"OnLine3", &FormLogic::Button4Click, false},
        {"Data", &FormLogic::Button5Click, false},
        {"3L-1N", &FormLogic::RadioButton1Click, true},
        {"3L", &FormLogic::RadioButton2Click, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.downloadInRecordsView();
        (p.form.*c.handler)();
        EXPECT_EQ(p.link.st.Downloading, 0);
        EXPECT_EQ(p.form.messageLine(), kNotFinished);
        EXPECT_EQ(p.textNotices, 1);
        EXPECT_EQ(p.shown("Edit7"), c.messageShownAtOnce);

        // The operator reads it at the next visit to the records view.
        if (!c.messageShownAtOnce) p.form.Button5Click();
        EXPECT_TRUE(p.shown("Edit7"));
        EXPECT_EQ(p.form.messageLine(), kNotFinished);
    }
}

TEST(Download, ALostPortEndsItInTheRecordsView) {
    Panel p;
    RecordDownload& download = p.session.download;
    p.connect();
    p.form.Button5Click();
    download.Readdataone();
    p.comm.lose();
    EXPECT_EQ(p.link.st.Downloading, 0);
    EXPECT_TRUE(p.form.messageLine().text().startsWith(kNotFinished + " 0 "))
        << p.form.messageLine().text().toStdString();
    EXPECT_EQ(p.form.linkText(), " Unconnect");
    EXPECT_TRUE(p.shown("StringGrid1")) << "the view stands";
    EXPECT_TRUE(p.shown("Edit7"));
    EXPECT_FALSE(download.Readdata.enabled());
}

TEST(Download, AFinishedDownloadKeepsItsMessage) {
    Panel p;
    p.form.Button5Click();
    emit p.session.downloadNews(DownloadNews::finished, QStringLiteral("Download successful."));
    p.textNotices = 0;
    p.form.Button2Click();
    p.form.RadioButton2Click();
    p.form.Button5Click();
    EXPECT_EQ(p.form.messageLine(), QStringLiteral("Download successful."));
    EXPECT_EQ(p.textNotices, 0);
}

// --- Wiring choice ---------------------------------------------------------

enum class Field { Visible, Caption, Top, FontHeight, Background };
using Value = std::variant<int, const char*>;

struct WiringRow {
    const char* control;
    Field field;
    Value design, fourWire, threeWire;
};

// The control changes of the wiring choice, as the window's designers listed them.
const WiringRow kWiringRows[] = {
    {"DataU2", Field::Visible, 1, 1, 0},
    {"DataI2", Field::Visible, 1, 1, 0},
    {"nameU2", Field::Visible, 1, 1, 0},
    {"nameI2", Field::Visible, 1, 1, 0},
    {"nameU3", Field::Caption, " U3:", " U3:", " U2:"},
    {"nameI3", Field::Caption, " I3:", " I3:", " I2:"},
    {"DataPhase2", Field::Visible, 1, 1, 0},
    {"DataPhase6", Field::Visible, 1, 1, 0},
    {"DataPhase8", Field::Visible, 1, 1, 0},
    {"NamePhase2", Field::Visible, 1, 1, 0},
    {"NamePhase5", Field::Visible, 1, 1, 0},
    {"NamePhase8", Field::Visible, 1, 1, 0},
    {"DataPhase5", Field::Top, 89, 89, 139},
    {"NamePhase1", Field::FontHeight, 29, 29, 20},
    {"NamePhase1", Field::Top, 41, 41, 50},
    {"NamePhase1", Field::Caption, " U1U2:", " U1U2:", " UabUcb:"},
    {"NamePhase4", Field::FontHeight, -29, 29, 20},
    {"NamePhase4", Field::Top, 41, 41, 50},
    {"NamePhase4", Field::Caption, " I1I2:", " I1I2:", "   IaIc:"},
    {"NamePhase7", Field::FontHeight, -29, 29, 20},
    {"NamePhase7", Field::Top, 41, 41, 50},
    {"NamePhase7", Field::Caption, " U1I1:", " U1I1:", "  UabIa:"},
    {"NamePhase3", Field::FontHeight, -29, 29, 20},
    {"NamePhase3", Field::Top, 138, 138, 147},
    {"NamePhase3", Field::Caption, " U3U1:", " U3U1:", " UcbIa:"},
    {"NamePhase6", Field::FontHeight, -29, 29, 20},
    {"NamePhase6", Field::Top, 140, 138, 147},
    {"NamePhase6", Field::Caption, " I3I1:", " I3I1::", "  UabIc:"},
    {"NamePhase9", Field::FontHeight, -29, 29, 20},
    {"NamePhase9", Field::Top, 139, 138, 147},
    {"NamePhase9", Field::Caption, " U3I3:", " U3I3:", "  UcbIc:"},
    {"DataPhase5", Field::Background, clLime, clLime, clYellow},
    {"NamePOWER2", Field::Visible, 1, 1, 0},
    {"DataPOWERP2", Field::Visible, 1, 1, 0},
    {"DataPOWERQ2", Field::Visible, 1, 1, 0},
    {"DataPOWERS2", Field::Visible, 1, 1, 0},
    {"DataPOWERPF2", Field::Visible, 1, 1, 0},
    {"nameIN", Field::Visible, 1, 1, 0},
    {"DataIn", Field::Visible, 1, 1, 0},
    {"namePhaseU2", Field::Visible, 1, 1, 0},
    {"namePhaseI2", Field::Visible, 1, 1, 0},
    {"DataVectorPhase2", Field::Visible, 1, 1, 0},
    {"DataVectorPhase5", Field::Visible, 1, 1, 0},
    {"NamePhasedetect1", Field::Visible, 1, 1, 0},
    {"NamePhasedetect2", Field::Visible, 1, 1, 0},
    {"DatePhasedetect1", Field::Visible, 1, 1, 0},
    {"DatePhasedetect2", Field::Visible, 1, 1, 0},
};

std::string actual(const ControlState& s, Field field) {
    switch (field) {
        case Field::Visible:
            return std::to_string(s.visible);
        case Field::Caption:
            return '"' + s.caption.toStdString() + '"';
        case Field::Top:
            return std::to_string(s.top);
        case Field::FontHeight:
            return std::to_string(s.fontHeight);
        case Field::Background:
            return std::to_string(s.background);
    }
    return {};
}

std::string expected(const Value& v) {
    if (const auto* text = std::get_if<const char*>(&v)) return '"' + std::string(*text) + '"';
    return std::to_string(std::get<int>(v));
}

void expectLayout(const Panel& p, Value WiringRow::*column) {
    for (const WiringRow& row : kWiringRows)
        EXPECT_EQ(actual(p[row.control], row.field), expected(row.*column)) << row.control;
}

std::map<QString, ControlState> untouchedByWiring(const Panel& p) {
    std::map<QString, ControlState> states;
    for (const ControlDesign& c : formDesign()) states.emplace(c.name, p[c.name]);
    for (const WiringRow& row : kWiringRows) states.erase(row.control);
    for (auto& [name, state] : states) state.hint.clear();  // checked on their own
    return states;
}

TEST(Wiring, ThreeWireThenFourWireSetsEveryControlOfTheTableAndNoOther) {
    Panel p;
    const auto others = untouchedByWiring(p);
    expectLayout(p, &WiringRow::design);

    p.form.RadioButton2Click();
    expectLayout(p, &WiringRow::threeWire);
    EXPECT_EQ(p.link.st.WiringMode, 7);
    EXPECT_EQ(p.link.st.PollStep, psLive3L);
    EXPECT_EQ(untouchedByWiring(p), others);
    for (const WiringRow& row : kWiringRows)
        EXPECT_TRUE(p.notified.contains(row.control)) << row.control;
    // The three-wire captions stay; their tooltips name the readings as the other windows do.
    const std::pair<const char*, const char*> hints[] = {
        {"nameU1", "Uab: the line-to-line voltage between L1 and L2"},
        {"nameU3", "Ucb: the line-to-line voltage between L3 and L2"},
        {"nameI1", "Ia: the line current of L1"},
        {"nameI3", "Ic: the line current of L3"},
    };
    for (const auto& [label, hint] : hints) EXPECT_EQ(p[label].hint, hint) << label;

    p.form.RadioButton1Click();
    expectLayout(p, &WiringRow::fourWire);
    EXPECT_EQ(p.link.st.WiringMode, 0);
    EXPECT_EQ(p.link.st.PollStep, psLive3L1N);
    EXPECT_EQ(untouchedByWiring(p), others);
    for (const auto& [label, hint] : hints) EXPECT_EQ(p[label].hint, "") << label;
}

// The panel and every file and publisher agree on what a wiring measures: a value label is on
// the screen exactly where the readings table says its reading is measured.
TEST(Wiring, ShowsTheValuesTheReadingsTableSaysTheWiringMeasures) {
    Panel p;
    for (const auto choose : {&FormLogic::RadioButton2Click, &FormLogic::RadioButton1Click}) {
        (p.form.*choose)();
        for (int r = 0; r < kLiveFieldCount; ++r)
            EXPECT_EQ(p[kLiveFields[r].label].visible, measuredIn(Reading(r), p.link.st.WiringMode))
                << kLiveFields[r].label << " in wiring " << int(p.link.st.WiringMode);
    }
}

TEST(Wiring, ChosenInTheRecordsViewGoesLiveButLeavesTheGridOnTheScreen) {
    Panel p;
    p.form.Button5Click();
    p.form.RadioButton1Click();
    EXPECT_EQ(p.link.st.OnlineMode, 1);
    EXPECT_TRUE(p.link.comunication.enabled());
    EXPECT_TRUE(p.shown("StringGrid1"));
    EXPECT_TRUE(p.shown("Edit7"));
    for (const char* page : {"GroupBox1", "GroupBox2", "GroupBox3"}) EXPECT_FALSE(p.shown(page));

    // Data now runs modeFalse, which changes nothing on the screen.
    p.form.Button5Click();
    EXPECT_EQ(p.link.st.OnlineMode, 0);
    EXPECT_FALSE(p.link.comunication.enabled());
    EXPECT_TRUE(p.shown("StringGrid1"));
}

// --- Live poll -------------------------------------------------------------

TEST(Poll, SendsNothingUntilAWiringIsChosenThenAlternatesWithTheCount) {
    const struct {
        const char* name;
        Handler choose;
        std::vector<int> registers;
    } cases[] = {
        {"3L-1N", &FormLogic::RadioButton1Click, {4, 2, 4, 2, 4}},
        {"3L", &FormLogic::RadioButton2Click, {5, 2, 5, 2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.connect();
        EXPECT_TRUE(p.link.comunication.enabled());
        EXPECT_EQ(p.tick(3), std::vector<int>{});
        (p.form.*c.choose)();
        EXPECT_EQ(p.tick(5), c.registers);
    }
}

TEST(Poll, StopsInTheRecordsViewAndResumesWhereItStopped) {
    Panel p;
    p.connect();
    p.form.RadioButton1Click();
    EXPECT_EQ(p.tick(1), std::vector<int>{regLive3L1N});
    p.form.Button5Click();
    EXPECT_EQ(p.tick(3), std::vector<int>{});
    p.form.Button5Click();
    EXPECT_EQ(p.tick(2), (std::vector<int>{regRecordCount, regLive3L1N}));
}

// --- Live readings panel ---------------------------------------------------

// A live reply from the simulated instrument, its wiring byte set to `wiring`, as measured
// `second` seconds into the run (the link takes a reply equal to a recent one for a copy).
FakeComm::Bytes liveReply(std::uint8_t wiring, double second = 12.0) {
    Sim::Frame frame = Sim::InstrumentModel().liveFrame(MeasFrame::wiring3L, second);
    frame.resize(MeasFrame::offCrc);
    frame[MeasFrame::offWiring] = wiring;
    return withCrc(frame);
}

TEST(InputData, WritesAll41CaptionsHiddenLabelsTooThenTheReplysWiring) {
    Panel p;
    p.connect();
    p.form.RadioButton2Click();  // hides DataU2, DataIn, the sequence lines...
    p.tick(1);
    ASSERT_EQ(p.link.st.LastRegAddr, regLive3L);
    p.notified.clear();

    p.comm.receive(liveReply(9));

    const auto captions = liveCaptions(p.link.st.RecData);
    for (int i = 0; i < kLiveFieldCount; ++i) {
        const char* label = kLiveFields[i].label;
        EXPECT_EQ(p[label].caption, captions[i]) << label;
        EXPECT_TRUE(p.notified.contains(label)) << label;
    }
    EXPECT_FALSE(p.shown("DataU2"));
    EXPECT_NE(p["DataU2"].caption, QStringLiteral("  0.00 V"));
    EXPECT_EQ(p.link.st.RecordWiring, 9);
}

TEST(InputData, OnlyWritesTheValueLabels) {
    Panel p;
    std::map<QString, ControlState> before;
    for (const ControlDesign& c : formDesign()) before.emplace(c.name, p[c.name]);
    p.form.InputData(RecBuffer{}, regLive3L1N);
    for (const LiveField& field : kLiveFields) before.erase(field.label);
    for (const auto& [name, state] : before) EXPECT_EQ(p[name.toLatin1().constData()], state);
    // A reply of zeros still writes its texts: two spaces and 0 for a Field16.
    EXPECT_EQ(p["DataU1"].caption, QStringLiteral("  0"));
    EXPECT_EQ(p["DatePhasedetect2"].caption, QStringLiteral(" "));
}

// Whether the panel's values are greyed as stale; every value label the same.
bool greyed(const Panel& p) {
    const bool first = p[kLiveFields[0].label].greyed;
    for (const LiveField& f : kLiveFields) EXPECT_EQ(p[f.label].greyed, first) << f.label;
    return first;
}

// Values from before a loss or silence are greyed, their own colours kept, until the next
// reply; the link box's tooltip says why.
TEST(InputData, StaleValuesAreGreyedUntilTheNextReply) {
    const struct {
        const char* name;
        void (*fault)(Panel&);
        const char* hint;
    } cases[] = {
        {"silent", [](Panel& p) { p.link.silenceWatchTimer(); },
         "The instrument has not answered since 12:00:00: the readings shown are stale."},
        {"lost", [](Panel& p) { p.comm.lose(); },
         "/dev/fake was lost at 12:00:00: the readings shown are stale."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.clock.time = QTime(12, 0);
        EXPECT_EQ(p.form.linkHint(),
                  "No instrument has answered yet: the ports are probed in turn.");
        p.connect();
        p.form.RadioButton1Click();
        p.tick(1);
        p.comm.receive(liveReply(0));
        const std::map<QString, ControlState> own = [&] {
            std::map<QString, ControlState> states;
            for (const LiveField& f : kLiveFields) states.emplace(f.label, p[f.label]);
            return states;
        }();
        EXPECT_FALSE(greyed(p));
        EXPECT_EQ(p.form.linkHint(), "");
        p.notified.clear();
        c.fault(p);
        EXPECT_EQ(p.form.linkHint(), c.hint);
        for (const LiveField& f : kLiveFields) {
            ControlState greyed = own.at(f.label);
            greyed.greyed = true;
            EXPECT_EQ(p[f.label], greyed) << f.label;
            EXPECT_TRUE(p.notified.contains(f.label)) << f.label;
        }
        EXPECT_FALSE(p["nameU1"].greyed) << "captions are not readings";
        // Back again: grey until a reply comes.
        if (p.link.health() == LinkHealth::Lost) p.connect();
        p.comm.receive(wordFrame(2));  // a record count is no reading
        EXPECT_TRUE(greyed(p));
        p.tick(2);
        p.comm.receive(liveReply(0));
        EXPECT_FALSE(greyed(p));
        for (const LiveField& f : kLiveFields) EXPECT_EQ(p[f.label], own.at(f.label)) << f.label;
    }
}

// The start captions and the values of another wiring were not measured in the wiring now
// chosen: grey, captions kept, until a reply to that wiring's poll; the save knows when the
// values on the panel came and whether they are stale.
TEST(InputData, ValuesAreGreyedUntilTheFirstReplyOfTheChosenWiring) {
    Panel p;
    QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    p.session.clock = [&] { return now; };
    EXPECT_TRUE(greyed(p)) << "nothing measured yet";
    EXPECT_EQ(p["DataU1"].caption, "  0.00 V");
    EXPECT_FALSE(p.form.panelReading().receivedAt.isValid());
    p.connect();
    p.form.RadioButton1Click();
    EXPECT_TRUE(greyed(p));
    p.tick(1);
    p.comm.receive(liveReply(0));
    EXPECT_FALSE(greyed(p));
    EXPECT_EQ(p.form.panelReading().receivedAt, now);
    EXPECT_FALSE(p.form.panelReading().stale);

    // 3L chosen while a 3L-1N request is out: its reply is shown, still grey.
    p.tick(2);
    ASSERT_EQ(p.link.st.LastRegAddr, regLive3L1N);
    p.form.RadioButton2Click();
    EXPECT_TRUE(greyed(p));
    EXPECT_TRUE(p.form.panelReading().stale);
    EXPECT_EQ(p["nameU3"].caption, " U2:") << "the captions are the wiring's own";
    EXPECT_FALSE(p["nameU3"].greyed);
    now = now.addSecs(1);
    p.comm.receive(liveReply(0, 13.0));
    EXPECT_TRUE(greyed(p));
    EXPECT_EQ(p.form.panelReading().receivedAt, now) << "the time of the values shown";
    p.tick(1);
    ASSERT_EQ(p.link.st.LastRegAddr, regLive3L);
    p.comm.receive(liveReply(MeasFrame::wiring3L));
    EXPECT_FALSE(greyed(p));
    EXPECT_FALSE(p.form.panelReading().stale);
}

// --- Replies for the record download ---------------------------------------

TEST(Records, CountAndStoredRecordRepliesGoToTheDownloadLiveOnesStay) {
    Panel p;
    p.connect();
    std::vector<std::string> calls;
    QObject::connect(&p.session, &InstrumentSession::recordTotal,
                     [&](int) { calls.push_back("count"); });
    QObject::connect(&p.session, &InstrumentSession::recordFiled,
                     [&](int) { calls.push_back("record"); });
    const Sim::InstrumentModel model;

    p.link.sendRecordCountRequest();
    p.comm.receive(wordFrame(3));
    p.link.st.Downloading = 1;
    p.link.sendRecordRequest(1);
    p.comm.receive(model.recordFrame(1));
    p.link.st.Downloading = 0;
    p.link.SendDat(1, 3, 0, regLive3L1N, 0, 0);
    p.notified.clear();
    p.comm.receive(liveReply(0));

    EXPECT_EQ(calls, (std::vector<std::string>{"count", "record"}));
    EXPECT_TRUE(p.notified.contains("DataU1"));
}

TEST(Records, WithoutADownloadTheirRepliesChangeNothing) {
    Panel p;
    p.connect();
    p.link.sendRecordCountRequest();
    p.notified.clear();
    p.comm.receive(wordFrame(3));
    EXPECT_TRUE(p.notified.isEmpty());
}

}  // namespace

namespace {

// A command that would do nothing says in its tooltip what it needs first.
TEST(CommandHints, SayWhatACommandNeedsWhereItWouldDoNothing) {
    const struct {
        std::uint8_t online, connected, pollStep;
        bool read, clear, wiring;  // whether each has a hint
    } cases[] = {
        {1, 0, psIdle, true, true, true},       // at start
        {1, 1, psLive3L1N, true, true, false},  // live readings running
        {0, 0, psIdle, true, false, true},      // records view, no instrument yet
        {0, 1, psLive3L, false, false, false},  // records view, connected: Read and Clear act
    };
    for (const auto& c : cases) {
        ProgramState st;
        st.OnlineMode = c.online;
        st.Connected = c.connected;
        st.PollStep = c.pollStep;
        const CommandHints hints = commandHints(st);
        SCOPED_TRACE(testing::Message() << int(c.online) << int(c.connected) << int(c.pollStep));
        EXPECT_EQ(!hints.read.isEmpty(), c.read);
        EXPECT_EQ(!hints.clear.isEmpty(), c.clear);
        EXPECT_EQ(!hints.wiring.isEmpty(), c.wiring);
    }
    ProgramState live;
    EXPECT_TRUE(commandHints(live).read.contains("press Data first"));
    live.OnlineMode = 0;
    EXPECT_TRUE(commandHints(live).read.contains("not been found yet"));
}

}  // namespace
