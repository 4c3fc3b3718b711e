// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormLogic.h"

#include <string_view>
#include <utility>

#include "meas/LiveReadings.h"
#include "meas/NumericReadings.h"
#include "protocol/RequestFrame.h"
#include "records/RecordDownload.h"

namespace {

enum class Prop : std::uint8_t { Visible, Caption, Top, FontHeight, Background };

// One control change of the wiring choice: its value after "3L-1N" and after
// "3L". Numbers for visibility (1 shown), top, font height and colour; texts
// for captions.
struct WiringChange {
    const char* control;
    Prop prop;
    int fourWire = 0;
    int threeWire = 0;
    const char* fourWireCaption = nullptr;
    const char* threeWireCaption = nullptr;
};

// Both wirings set the same properties of the same controls, in this order.
// The four-wire layout is not quite the design: five Phase names get the
// height 29 instead of -29, NamePhase6 and NamePhase9 move to top 138 and
// NamePhase6 reads " I3I1::", with two colons.
constexpr WiringChange kWiringChanges[] = {
    {"DataU2", Prop::Visible, 1, 0},
    {"DataI2", Prop::Visible, 1, 0},
    {"nameU2", Prop::Visible, 1, 0},
    {"nameI2", Prop::Visible, 1, 0},
    {"nameU3", Prop::Caption, 0, 0, " U3:", " U2:"},
    {"nameI3", Prop::Caption, 0, 0, " I3:", " I2:"},
    {"DataPhase2", Prop::Visible, 1, 0},
    {"DataPhase6", Prop::Visible, 1, 0},
    {"DataPhase8", Prop::Visible, 1, 0},
    {"NamePhase2", Prop::Visible, 1, 0},
    {"NamePhase5", Prop::Visible, 1, 0},
    {"NamePhase8", Prop::Visible, 1, 0},
    {"DataPhase5", Prop::Top, 89, 139},
    {"NamePhase1", Prop::FontHeight, 29, 20},
    {"NamePhase1", Prop::Top, 41, 50},
    {"NamePhase1", Prop::Caption, 0, 0, " U1U2:", " UabUcb:"},
    {"NamePhase4", Prop::FontHeight, 29, 20},
    {"NamePhase4", Prop::Top, 41, 50},
    {"NamePhase4", Prop::Caption, 0, 0, " I1I2:", "   IaIc:"},
    {"NamePhase7", Prop::FontHeight, 29, 20},
    {"NamePhase7", Prop::Top, 41, 50},
    {"NamePhase7", Prop::Caption, 0, 0, " U1I1:", "  UabIa:"},
    {"NamePhase3", Prop::FontHeight, 29, 20},
    {"NamePhase3", Prop::Top, 138, 147},
    {"NamePhase3", Prop::Caption, 0, 0, " U3U1:", " UcbIa:"},
    {"NamePhase6", Prop::FontHeight, 29, 20},
    {"NamePhase6", Prop::Top, 138, 147},
    {"NamePhase6", Prop::Caption, 0, 0, " I3I1::", "  UabIc:"},
    {"NamePhase9", Prop::FontHeight, 29, 20},
    {"NamePhase9", Prop::Top, 138, 147},
    {"NamePhase9", Prop::Caption, 0, 0, " U3I3:", "  UcbIc:"},
    {"DataPhase5", Prop::Background, clLime, clYellow},
    {"NamePOWER2", Prop::Visible, 1, 0},
    {"DataPOWERP2", Prop::Visible, 1, 0},
    {"DataPOWERQ2", Prop::Visible, 1, 0},
    {"DataPOWERS2", Prop::Visible, 1, 0},
    {"DataPOWERPF2", Prop::Visible, 1, 0},
    {"nameIN", Prop::Visible, 1, 0},
    {"DataIn", Prop::Visible, 1, 0},
    {"namePhaseU2", Prop::Visible, 1, 0},
    {"namePhaseI2", Prop::Visible, 1, 0},
    {"DataVectorPhase2", Prop::Visible, 1, 0},
    {"DataVectorPhase5", Prop::Visible, 1, 0},
    {"NamePhasedetect1", Prop::Visible, 1, 0},
    {"NamePhasedetect2", Prop::Visible, 1, 0},
    {"DatePhasedetect1", Prop::Visible, 1, 0},
    {"DatePhasedetect2", Prop::Visible, 1, 0},
};

constexpr const char* kPages[] = {"GroupBox1", "GroupBox2", "GroupBox3"};

// The three-wire captions stay as designed (" U1:", " U2:"); their tooltips give the names
// the other windows and the files use for the same readings.
struct ThreeWireHint {
    const char* label;
    Reading reading;
    const char* what;
};
constexpr ThreeWireHint kThreeWireHints[] = {
    {"nameU1", rdU1, "the line-to-line voltage between L1 and L2"},
    {"nameU3", rdU3, "the line-to-line voltage between L3 and L2"},
    {"nameI1", rdI1, "the line current of L1"},
    {"nameI3", rdI3, "the line current of L3"},
};

}  // namespace

FormLogic::FormLogic(InstrumentSession& session) : session_(session), link_(session.link) {
    for (const ControlDesign& c : formDesign())
        controls_[QString::fromLatin1(c.name)] = {
            QString::fromUtf8(c.caption), true, c.top, c.font.height, c.background, c.font.colour};
    panelReplies_ =
        QObject::connect(&session_, &InstrumentSession::panelReply, [this] { InputData(); });
    downloadNews_ =
        QObject::connect(&session_, &InstrumentSession::downloadNews,
                         [this](DownloadNews news) { Edit7_ = session_.download.message(news); });
    health_ = QObject::connect(&session_, &InstrumentSession::healthChanged,
                               [this](LinkHealth, LinkHealth now) { healthChanged(now); });
}

FormLogic::~FormLogic() {
    QObject::disconnect(panelReplies_);
    QObject::disconnect(downloadNews_);
    QObject::disconnect(health_);
}

ControlState& FormLogic::change(const QString& name) {
    ControlState& state = controls_.at(name);
    if (!changed_.contains(name)) changed_ << name;
    return state;
}

void FormLogic::publish() {
    if (changed_.isEmpty()) return;
    const QStringList names = std::exchange(changed_, {});
    if (controlsChanged) controlsChanged(names);
}

void FormLogic::FormCreate() {
    ProgramState& st = link_.st;
    st.ScanComNum = 1;
    st.MeterAddr = 1;
    st.RecLenMax = MeasFrame::kLength;
    st.Connected = 0;
    st.OnlineMode = 1;
    st.WiringMode = MeasFrame::wiring3L1N;
    change("GroupBox1").visible = true;
    change("GroupBox2").visible = false;
    st.Downloading = 0;
    link_.comunication.setEnabled(false);
    change("StringGrid1").visible = false;
    ControlState& message = change("Edit7");
    message.visible = false;
    message.fontHeight = -20;  // 15 points
    message.fontColour = clBlack;
    st.RecordNo = 1;
    for (const char* unused : {"Memo1", "Memo2", "Button3", "Button6"})
        change(unused).visible = false;
    // The start captions (0.00 V, PF 1.000) were never measured: grey until a reading comes.
    greyValues(true);
    publish();
}

void FormLogic::showPage(const char* page) {
    session_.showLive();
    for (const char* p : kPages) change(p).visible = std::string_view(p) == page;
    change("StringGrid1").visible = false;
    change("Edit7").visible = false;
    session_.endDownload();
    publish();
}

void FormLogic::modeTrue() {
    showPage("GroupBox1");
}

void FormLogic::modeFalse() {
    session_.showRecords();
    for (const char* p : kPages) change(p).visible = false;
    change("StringGrid1").visible = true;
    change("Edit7").visible = true;
    publish();
}

void FormLogic::Button1Click() {
    modeTrue();
}
void FormLogic::Button2Click() {
    showPage("GroupBox2");
}
void FormLogic::Button4Click() {
    showPage("GroupBox3");
}

void FormLogic::Button5Click() {
    if (link_.st.OnlineMode == 1)
        modeFalse();
    else
        modeTrue();
}

void FormLogic::RadioButton1Click() {
    chooseWiring(MeasFrame::wiring3L1N);
}
void FormLogic::RadioButton2Click() {
    chooseWiring(MeasFrame::wiring3L);
}

void FormLogic::chooseWiring(MeasFrame::WiringCode wiring) {
    const bool threeWire = wiring == MeasFrame::wiring3L;
    session_.chooseWiring(wiring);
    for (const WiringChange& c : kWiringChanges) {
        ControlState& state = change(QString::fromLatin1(c.control));
        const int value = threeWire ? c.threeWire : c.fourWire;
        switch (c.prop) {
            case Prop::Visible:
                state.visible = value != 0;
                break;
            case Prop::Caption:
                state.caption =
                    QString::fromLatin1(threeWire ? c.threeWireCaption : c.fourWireCaption);
                break;
            case Prop::Top:
                state.top = value;
                break;
            case Prop::FontHeight:
                state.fontHeight = value;
                break;
            case Prop::Background:
                state.background = static_cast<TColor>(value);
                break;
        }
    }
    for (const ThreeWireHint& h : kThreeWireHints)
        change(QString::fromLatin1(h.label)).hint =
            threeWire ? QStringLiteral("%1: %2").arg(readingName(h.reading, wiring),
                                                     QString::fromLatin1(h.what))
                      : QString();
    // What the panel shows was measured in the wiring before, if at all.
    greyValues(true);
    session_.endDownload();
    publish();
}

// The values stay grey from a loss or silence until the next reply, also when the link is
// back before it.
void FormLogic::healthChanged(LinkHealth now) {
    if (now != LinkHealth::Lost && now != LinkHealth::Silent) return;
    greyValues(true);
    publish();
}

void FormLogic::greyValues(bool greyed) {
    if (panelStale_ == greyed) return;
    panelStale_ = greyed;
    for (const LiveField& field : kLiveFields)
        change(QString::fromLatin1(field.label)).greyed = greyed;
}

void FormLogic::InputData() {
    ProgramState& st = link_.st;
    const auto captions = liveCaptions(st.RecData);
    for (int i = 0; i < kLiveFieldCount; ++i)
        change(QString::fromLatin1(kLiveFields[i].label)).caption = captions[i];
    readingTime_ = session_.clock();
    // Only a reply to the poll of the chosen wiring is a fresh reading: one asked before the
    // choice, or a stored record, leaves the values grey.
    const int chosen = st.WiringMode == MeasFrame::wiring3L ? regLive3L : regLive3L1N;
    if (st.LastRegAddr == chosen) greyValues(false);
    st.RecordWiring = replyWiring(st.RecData);
    publish();
}
